# Links Windows CE programs and a library in-process (kqcarm -Twince, with no other option, and
# again with the map, which leaves the image as it was) and reads the images with pefile: a GUI
# program (image base 0x10000, subsystem 9, the entry point at _WinMainCRTStartup as the map
# places it, coredll.dll imports entered through thunks, exception entries in directory 3 whose
# routines name _ARM_ExceptionHandler, no base relocations), a console
# program (entered at _mainCRTStartup) and a DLL (exports, base relocations, image base
# 0x10000000, entered at _DLLWinMainCRTStartup). Skipped (the text "skipped: ") while the
# Windows CE library or its assembler stand-in is not built.
# Arguments: -DKQCARM=<compiler> -DDUMP=<pe_dump.py> -DPDATA=<pdata_handlers.py> -DWORK=<scratch>
cmake_policy(VERSION 3.24)
include(${CMAKE_CURRENT_LIST_DIR}/../wince/wince_built.cmake)
kqc_return_unless_wince_built()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/hello.pas "program hello;\nbegin\n  writeln('Hello');\nend.\n")
file(WRITE ${WORK}/mylib.pas "library mylib;\nfunction twice(x: longint): longint;\nbegin\n"
           "  twice := 2 * x;\nend;\nexports twice;\nbegin\nend.\n")

set(_errors)
# The image `image` of `source` compiled with `options`; `dump` gets pefile's lines, `map` the
# link map's.
function(link_and_read source image options)
  execute_process(COMMAND ${KQCARM} -Twince ${options} ${source} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out TIMEOUT 120)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "kqcarm -Twince ${options} ${source} failed (${_rc}):\n${_out}")
  endif()
  execute_process(COMMAND /usr/bin/python3 ${DUMP} ${WORK}/${image}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _dump ERROR_VARIABLE _dump TIMEOUT 60)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "pefile cannot read ${image}:\n${_dump}")
  endif()
  string(REGEX REPLACE "\\.[a-z]+$" ".map" _map_name ${image})
  set(_map)
  if(EXISTS ${WORK}/${_map_name})
    file(READ ${WORK}/${_map_name} _map)
  endif()
  set(dump "${_dump}" PARENT_SCOPE)
  set(map "${_map}" PARENT_SCOPE)
endfunction()

macro(expect text regex what)
  if(NOT "${text}" MATCHES "${regex}")
    string(REPLACE "\n" "\\n" _shown "${regex}")
    list(APPEND _errors "${what}: no match for ${_shown}")
  endif()
endmacro()
macro(expect_not text regex what)
  if("${text}" MATCHES "${regex}")
    list(APPEND _errors "${what}: unexpected ${CMAKE_MATCH_0}")
  endif()
endmacro()

# The entry point in the header is where the map puts `symbol`, less the image base.
macro(expect_entry symbol base what)
  if(NOT map MATCHES "\n +0x([0-9A-F]+) +${symbol}\n")
    list(APPEND _errors "${what}: ${symbol} not in the map")
  else()
    math(EXPR _rva "0x${CMAKE_MATCH_1} - ${base}" OUTPUT_FORMAT HEXADECIMAL)
    string(TOLOWER "${_rva}" _rva)
    expect("${dump}" "\nentry ${_rva}\n" "${what}")
  endif()
endmacro()

link_and_read(hello.pas hello.exe "")
file(SHA256 ${WORK}/hello.exe _plain)
link_and_read(hello.pas hello.exe "-Xm")
file(SHA256 ${WORK}/hello.exe _mapped)
if(NOT _plain STREQUAL _mapped)
  list(APPEND _errors "program: the map changes the image")
endif()
expect("${dump}" "\nimage_base 0x10000\n" "program")
expect("${dump}" "\nsubsystem 9 " "program")
expect_entry(_WinMainCRTStartup 0x10000 "program")
expect("${dump}" "\ndirectory 3 va=0x[1-9a-f][0-9a-f]* size=0x[1-9a-f]" "program")
expect("${dump}" "\ndirectory 5 va=0x0 size=0x0\n" "program")
expect_not("${dump}" "section .reloc|\nreloc |\nwarning [^B]" "program")
expect("${dump}" "\nimport coredll.dll name=WriteFile hint=0 iat=0x" "program")
# Every routine the program imports is entered through a thunk the map lists.
string(REGEX MATCHALL "\nimport coredll.dll name=[A-Za-z_]+" _imports "${dump}")
list(LENGTH _imports _import_count)
if(_import_count LESS 3)
  list(APPEND _errors "program: ${_import_count} imports")
endif()
foreach(_import ${_imports})
  string(REGEX REPLACE ".*name=" "" _name "${_import}")
  expect("${map}" "\n +0x[0-9A-F]+ +${_name}\n" "thunk of ${_name}")
endforeach()

execute_process(COMMAND /usr/bin/python3 ${PDATA} ${WORK}/hello.exe
                OUTPUT_VARIABLE _pdata ERROR_VARIABLE _pdata RESULT_VARIABLE _rc TIMEOUT 60)
if(NOT map MATCHES "\n +0x([0-9A-F]+) +_ARM_ExceptionHandler\n")
  list(APPEND _errors "program: _ARM_ExceptionHandler not in the map")
else()
  math(EXPR _handler "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
  string(TOLOWER "${_handler}" _handler)
  string(REGEX MATCHALL "handler=0x[0-9a-f]+" _handlers "${_pdata}")
  if(NOT _handlers)
    list(APPEND _errors "program: no exception entries read (${_rc}): ${_pdata}")
  endif()
  foreach(_h ${_handlers})
    if(NOT _h STREQUAL "handler=${_handler}")
      list(APPEND _errors "exception entry: ${_h}, not _ARM_ExceptionHandler at ${_handler}")
    endif()
  endforeach()
endif()

link_and_read(hello.pas hello.exe "-Xm;-WC")
expect_entry(_mainCRTStartup 0x10000 "console program")

link_and_read(mylib.pas mylib.dll "-Xm")
expect("${dump}" "\nimage_base 0x10000000\n" "library")
expect("${dump}" "\ncharacteristics 0x2[0-9a-f]+\n" "library")
expect("${dump}" "\nsection \\.reloc " "library")
expect("${dump}" "\nreloc 0x1[0-9a-f]+ type=3\n" "library")
expect("${dump}" "\nexport twice ordinal=1 rva=0x" "library")
expect_entry(_DLLWinMainCRTStartup 0x10000000 "library")

if(_errors)
  list(JOIN _errors "\n  " _text)
  message(FATAL_ERROR "Windows CE images:\n  ${_text}")
endif()
