# Prints what pefile reads of a PE image, one fact per line, for the PE writer's tests.
import sys

import pefile

pe = pefile.PE(sys.argv[1])
fh, oh = pe.FILE_HEADER, pe.OPTIONAL_HEADER
print("machine 0x%x" % fh.Machine)
print("characteristics 0x%x" % fh.Characteristics)
print("subsystem %d %d.%d" % (oh.Subsystem, oh.MajorSubsystemVersion, oh.MinorSubsystemVersion))
print("entry 0x%x" % oh.AddressOfEntryPoint)
print("image_base 0x%x" % oh.ImageBase)
print("headers 0x%x image 0x%x" % (oh.SizeOfHeaders, oh.SizeOfImage))
for s in pe.sections:
    print("section %s va=0x%x vsize=0x%x raw=0x%x rawsize=0x%x flags=0x%x" % (
        s.Name.rstrip(b"\0").decode(), s.VirtualAddress, s.Misc_VirtualSize,
        s.PointerToRawData, s.SizeOfRawData, s.Characteristics))
for i in (0, 1, 2, 3, 5):
    d = oh.DATA_DIRECTORY[i]
    print("directory %d va=0x%x size=0x%x" % (i, d.VirtualAddress, d.Size))
for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
    for imp in entry.imports:
        what = "ordinal=%d" % imp.ordinal if imp.import_by_ordinal else "name=%s hint=%d" % (
            imp.name.decode(), imp.hint)
        print("import %s %s iat=0x%x" % (entry.dll.decode(), what, imp.address))
if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
    exp = pe.DIRECTORY_ENTRY_EXPORT
    print("export_dll %s" % pe.get_string_at_rva(exp.struct.Name).decode())
    for sym in exp.symbols:
        print("export %s ordinal=%d rva=0x%x" % (sym.name.decode(), sym.ordinal, sym.address))
for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", []):
    for e in block.entries:
        if e.type != 0:
            print("reloc 0x%x type=%d" % (e.rva, e.type))
for w in pe.get_warnings():
    print("warning %s" % w)
