/* A GBA ROM image (one section .rom) as qemu-arm runs it: the image at 0x08000000, executable,
   and EWRAM and IWRAM as empty memory, so everything the program finds there the start-up
   object has put there. */
ENTRY(zvk_cartridge_start)
SECTIONS {
  .ewram 0x02000000 (NOLOAD) : { . = . + 0x40000; }
  .iwram 0x03000000 (NOLOAD) : { . = . + 0x8000; }
  .rom 0x08000000 : { zvk_cartridge_start = .; *(.rom) }
}
