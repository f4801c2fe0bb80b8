# The start-up objects of the targets without an operating system: each defines _start and the
# halt loop, reads the linker script's symbols its target lays out, and calls the C library's
# initialisation exactly in its cprt0 form; PalmOS's is big-endian; the GBA's begins with a
# cartridge header whose complement check is right and whose first word branches past it.
# Arguments: -DUNIT_ROOT=<build>/units -DWORK=<dir>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(_gba "__sp_irq,__sp_usr,__iwram_lma,__data_lma,__ewram_lma,__bss_start,__sbss_start,__eheap_start,__eheap_end")
set(_nds9 "__sp_irq,__sp_svc,__sp_usr,__dtcm_lma,__itcm_lma,__bss_start,__sbss_start,__eheap_end")
set(_nds7 "__sp_irq,__sp_svc,__sp_usr,__bss_start,__eheap_end")
set(_embedded "__bss_start__,__bss_end__,_end,_stack")
# target directory | object | the script's symbols it uses | C start-up
set(_cases
  "arm-embedded|prt0|${_embedded}|no"
  "arm-embedded|cprt0|${_embedded}|yes"
  "arm-gba|prt0|${_gba}|no"
  "arm-gba|cprt0|${_gba}|yes"
  "arm-nds|prt09|${_nds9}|no"
  "arm-nds|cprt09|${_nds9}|yes"
  "arm-nds|prt07|${_nds7}|no"
  "arm-nds|cprt07|${_nds7}|yes"
  "arm-palmos|crt0|__bss_start,__bss_end,__heap_start,__heap_end|no")
set(_failures "")
include(${CMAKE_CURRENT_LIST_DIR}/case_fields.cmake)
foreach(_case ${_cases})
  kqc_case_fields("${_case}" _dir _object _uses _clib)
  string(REPLACE "," ";" _uses "${_uses}")
  set(_file ${UNIT_ROOT}/${_dir}/${_object}.o)
  execute_process(COMMAND arm-none-eabi-nm ${_file} RESULT_VARIABLE _rc OUTPUT_VARIABLE _nm
                  ERROR_VARIABLE _nm)
  if(NOT _rc EQUAL 0)
    string(APPEND _failures "${_dir}/${_object}.o: ${_nm}\n")
    continue()
  endif()
  foreach(_defined _start zvk_halt_loop zvk_argc zvk_argv zvk_stack_top zvk_heap_start zvk_heap_end)
    if(NOT _nm MATCHES "[0-9a-f]+ [TB] ${_defined}\n")
      string(APPEND _failures "${_dir}/${_object}.o does not define ${_defined}\n")
    endif()
  endforeach()
  foreach(_used PASCALMAIN ${_uses})
    if(NOT _nm MATCHES " [Uw] ${_used}\n")
      string(APPEND _failures "${_dir}/${_object}.o does not use ${_used}\n")
    endif()
  endforeach()
  if(_nm MATCHES " U __libc_init_array\n")
    set(_calls yes)
  else()
    set(_calls no)
  endif()
  if(NOT _calls STREQUAL _clib)
    string(APPEND _failures "${_dir}/${_object}.o: C library start-up ${_calls}, expected ${_clib}\n")
  endif()
endforeach()

execute_process(COMMAND arm-none-eabi-readelf -h ${UNIT_ROOT}/arm-palmos/crt0.o OUTPUT_VARIABLE _header)
if(NOT _header MATCHES "big endian")
  string(APPEND _failures "arm-palmos/crt0.o is not big-endian\n")
endif()

# The GBA header: a branch over it to 0xC0, then the complement check over 0xA0..0xBC at 0xBD.
foreach(_object prt0 cprt0)
  set(_bin ${WORK}/gba-${_object}.bin)
  execute_process(COMMAND arm-none-eabi-objcopy -O binary -j .init
                          ${UNIT_ROOT}/arm-gba/${_object}.o ${_bin} RESULT_VARIABLE _rc)
  file(READ ${_bin} _hex HEX)
  string(SUBSTRING "${_hex}" 0 8 _branch)
  if(NOT _branch STREQUAL "2e0000ea")
    string(APPEND _failures "arm-gba/${_object}.o: first word ${_branch}, not a branch to 0xC0\n")
  endif()
  set(_sum 0)
  foreach(_offset RANGE 160 188)
    math(EXPR _at "${_offset} * 2")
    string(SUBSTRING "${_hex}" ${_at} 2 _byte)
    math(EXPR _sum "${_sum} + 0x${_byte}")
  endforeach()
  string(SUBSTRING "${_hex}" 378 2 _check)
  math(EXPR _expected "(0 - ${_sum} - 0x19) & 0xff")
  math(EXPR _check "0x${_check}")
  if(NOT _check EQUAL _expected)
    string(APPEND _failures "arm-gba/${_object}.o: complement check ${_check}, expected ${_expected}\n")
  endif()
endforeach()

if(NOT _failures STREQUAL "")
  message(FATAL_ERROR "${_failures}")
endif()
