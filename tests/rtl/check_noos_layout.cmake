# The programs the compiler links for the Nintendo DS and PalmOS, read with readelf, nm and
# objdump: the entry is _start; the ARM9's code and data lie in main memory (EWRAM), the ARM7's
# in its internal work RAM, where their scripts put them; PalmOS's ELF is big-endian and holds an
# Int64 and a Double constant high word first, each word's bytes big-endian.
# Arguments: -DKQCARM= -DUNIT_ROOT=<build>/units -DSOURCE=<noos/consts.pas> -DWORK=<dir>
cmake_policy(VERSION 3.20) # empty fields in the table of cases
file(REMOVE_RECURSE ${WORK})
set(_failures "")
include(${CMAKE_CURRENT_LIST_DIR}/case_fields.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/elf_entry.cmake)
# target | options | linked file | lowest address | end of the memory
set(_cases
  "nds||consts.arm9.elf|0x02000000|0x023ff000"
  "nds|-dARM7|consts.arm7.elf|0x03800000|0x03810000"
  "palmos||consts|0|0xffffffff")
foreach(_case ${_cases})
  kqc_case_fields("${_case}" _target _options _file _low _high)
  set(_dir ${WORK}/${_target}${_options})
  file(MAKE_DIRECTORY ${_dir})
  execute_process(COMMAND ${KQCARM} -T${_target} ${_options} -Fu${UNIT_ROOT}/arm-${_target}
                          -FE${_dir} -FU${_dir} ${SOURCE}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  set(_elf ${_dir}/${_file})
  if(NOT _rc EQUAL 0 OR NOT EXISTS ${_elf})
    string(APPEND _failures "${_file}: the compile and link failed:\n${_out}\n")
    continue()
  endif()
  kqc_read_elf(${_elf} _header _symbols _failures)
  # Every section the program loads lies in the memory its script names.
  execute_process(COMMAND arm-none-eabi-objdump -h ${_elf} OUTPUT_VARIABLE _sections)
  string(REGEX MATCHALL "[0-9]+ ([.a-z_0-9]+) +([0-9a-f]+) +([0-9a-f]+) +[0-9a-f]+ +[0-9a-f]+ +[0-9*]+\n +CONTENTS, ALLOC"
         _loaded "${_sections}")
  if(_loaded STREQUAL "")
    string(APPEND _failures "${_file}: objdump lists no loaded section:\n${_sections}\n")
  endif()
  foreach(_section ${_loaded})
    string(REGEX MATCH "([.a-z_0-9]+) +([0-9a-f]+) +([0-9a-f]+)" _ "${_section}")
    set(_name ${CMAKE_MATCH_1})
    math(EXPR _start "0x${CMAKE_MATCH_3}")
    math(EXPR _end "0x${CMAKE_MATCH_3} + 0x${CMAKE_MATCH_2}")
    if(_start LESS ${_low} OR _end GREATER ${_high})
      string(APPEND _failures "${_file}: ${_name} lies outside ${_low}..${_high}:\n${_sections}\n")
    endif()
  endforeach()
  if(_target STREQUAL "palmos")
    if(NOT _header MATCHES "big endian")
      string(APPEND _failures "${_file} is not big-endian:\n${_header}\n")
    endif()
    # constant | its bytes in memory
    foreach(_constant "BIG|0102030405060708" "TENTH|3fb999999999999a")
      kqc_case_fields("${_constant}" _symbol _bytes)
      if(NOT _symbols MATCHES "([0-9a-f]+) D TC_P[$]CONSTS_${_symbol}\n")
        string(APPEND _failures "${_file}: no symbol of ${_symbol}:\n${_symbols}\n")
        continue()
      endif()
      math(EXPR _at "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
      math(EXPR _stop "0x${CMAKE_MATCH_1} + 8" OUTPUT_FORMAT HEXADECIMAL)
      execute_process(COMMAND arm-none-eabi-objdump -s -j .data --start-address=${_at}
                              --stop-address=${_stop} ${_elf}
                      OUTPUT_VARIABLE _dump)
      string(REGEX MATCH "\n *[0-9a-f]+ ([0-9a-f]+) ([0-9a-f]+)" _ "${_dump}")
      if(NOT "${CMAKE_MATCH_1}${CMAKE_MATCH_2}" STREQUAL "${_bytes}")
        string(APPEND _failures "${_file}: ${_symbol} is not ${_bytes} in memory:\n${_dump}\n")
      endif()
    endforeach()
  endif()
endforeach()
if(NOT _failures STREQUAL "")
  message(FATAL_ERROR "${_failures}")
endif()
