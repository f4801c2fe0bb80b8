# Reads `elf` with readelf -h and nm into the caller's `header` and `symbols` variables and
# appends to its `failures` variable when the entry point is not the address of _start.
function(kqc_read_elf elf header symbols failures)
  execute_process(COMMAND arm-none-eabi-readelf -h ${elf} OUTPUT_VARIABLE _header)
  execute_process(COMMAND arm-none-eabi-nm ${elf} OUTPUT_VARIABLE _symbols)
  string(REGEX MATCH "Entry point address: *0x([0-9a-f]+)" _entry "${_header}")
  if(NOT _symbols MATCHES "0*${CMAKE_MATCH_1} T _start\n")
    set(${failures} "${${failures}}${elf}: the entry point is not _start:\n${_header}\n" PARENT_SCOPE)
  endif()
  set(${header} "${_header}" PARENT_SCOPE)
  set(${symbols} "${_symbols}" PARENT_SCOPE)
endfunction()
