# The ARM Linux link modes beyond a static program. A library links as a shared object whose
# dynamic symbol table holds its exports and leaves no name of the run-time library undefined,
# and a program importing from it links (ld resolves every import); running either needs an
# old-ABI dynamic loader, which the test machine lacks. -Xc and -pg (no C library of the old ABI
# either) are checked in script mode: the start-up object the response file names exists, and
# the link line asks for the dynamic linker and the C library, with -Xr's directory as ld's
# --rpath-link. And -XX makes hello smaller with the smart-linkable library, and -Xs strips its
# symbol table; it still runs.
# Arguments: -DKQCARM=<compiler> -DWORK=<scratch directory>
include(${CMAKE_CURRENT_LIST_DIR}/build_common.cmake)
require_tool(_readelf arm-linux-gnueabi-readelf)
fresh_work_dir()

file(WRITE ${WORK}/mylib.pas [[
library mylib;
var calls: longint;
function addtwo(i: longint): longint; cdecl;
begin
  inc(calls);
  addtwo := i + 2;
end;
function greeting: pchar; cdecl;
begin
  greeting := 'from mylib';
end;
exports addtwo, greeting name 'mylib_greeting';
begin
  calls := 0;
end.
]])
compile(mylib.pas)
if(NOT EXISTS ${WORK}/libmylib.so)
  message(FATAL_ERROR "no libmylib.so")
endif()
execute_process(COMMAND ${_readelf} -hW --dyn-syms ${WORK}/libmylib.so OUTPUT_VARIABLE _elf
                RESULT_VARIABLE _rc TIMEOUT 60)
if(NOT _rc EQUAL 0 OR NOT _elf MATCHES "Type: +DYN")
  message(FATAL_ERROR "libmylib.so is no shared object:\n${_elf}")
endif()
foreach(_export addtwo mylib_greeting)
  if(NOT _elf MATCHES "FUNC +GLOBAL +DEFAULT +[0-9]+ ${_export}\n")
    message(FATAL_ERROR "${_export} is not exported:\n${_elf}")
  endif()
endforeach()
string(REGEX MATCHALL "UND [^\n]*" _undefined "${_elf}")
foreach(_line ${_undefined})
  if(_line MATCHES "[zZ][vV][kK]_|PASCALMAIN")
    message(FATAL_ERROR "libmylib.so leaves a name of the run-time library undefined: ${_line}")
  endif()
endforeach()
execute_process(COMMAND ${_readelf} -dW ${WORK}/libmylib.so OUTPUT_VARIABLE _dynamic TIMEOUT 60)
if(NOT _dynamic MATCHES "\\(INIT\\)" OR NOT _dynamic MATCHES "\\(FINI\\)"
   OR NOT _dynamic MATCHES "Library soname: \\[libmylib.so\\]")
  message(FATAL_ERROR "libmylib.so lacks its start, exit or name:\n${_dynamic}")
endif()

file(WRITE ${WORK}/useit.pas [[
program useit;
function addtwo(i: longint): longint; cdecl; external 'mylib';
function greeting: pchar; cdecl; external 'mylib' name 'mylib_greeting';
begin
  writeln(addtwo(40), ' ', greeting);
end.
]])
compile(-Fl${WORK} useit.pas)
execute_process(COMMAND ${_readelf} -dW --dyn-syms ${WORK}/useit OUTPUT_VARIABLE _elf TIMEOUT 60)
if(NOT _elf MATCHES "Shared library: \\[libmylib.so\\]" OR NOT _elf MATCHES "UND addtwo\n"
   OR NOT _elf MATCHES "UND mylib_greeting\n")
  message(FATAL_ERROR "useit does not import from libmylib.so:\n${_elf}")
endif()

file(WRITE ${WORK}/hello.pas "program hello;\nbegin\n  writeln('hello');\nend.\n")
# -XX takes the smart-linkable library: a smaller program that still runs.
compile(hello.pas)
file(SIZE ${WORK}/hello _whole_size)
compile(-XX hello.pas)
file(SIZE ${WORK}/hello _smart_size)
if(NOT _smart_size LESS _whole_size)
  message(FATAL_ERROR "hello is ${_smart_size} bytes with -XX, ${_whole_size} without")
endif()
expect_run(${WORK}/hello "hello\n")
# -Xs has ld strip the program: the symbol table a plain link keeps is gone, and it still runs.
foreach(_case "|TRUE" "-Xs|FALSE")
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _option)
  list(GET _parts 1 _keeps)
  compile(${_option} hello.pas)
  execute_process(COMMAND ${_readelf} -SW ${WORK}/hello OUTPUT_VARIABLE _sections TIMEOUT 60)
  set(_has FALSE)
  if(_sections MATCHES "\\.symtab")
    set(_has TRUE)
  endif()
  if(NOT _has STREQUAL _keeps OR NOT _sections MATCHES "\\.text")
    message(FATAL_ERROR "hello linked with '${_option}' has a symbol table: ${_has}, expected ${_keeps}:\n${_sections}")
  endif()
  expect_run(${WORK}/hello "hello\n")
endforeach()
# option|start-up object; -Xr names the directory ld searches for the libraries' own libraries.
foreach(_case "-Xc|cprt0" "-pg|gprt0")
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _option)
  list(GET _parts 1 _startup)
  file(REMOVE ${WORK}/link.res ${WORK}/kqas.sh)
  compile(-s ${_option} -Xr${WORK}/rlink hello.pas)
  file(READ ${WORK}/link.res _text)
  set(_startup_file)
  if(_text MATCHES "\n(/[^\n]*/${_startup}\\.o)\n")
    set(_startup_file ${CMAKE_MATCH_1})
  endif()
  if(NOT _startup_file OR NOT EXISTS ${_startup_file} OR NOT _text MATCHES "\n-lc\n")
    message(FATAL_ERROR "${_option}: link.res names no ${_startup}.o of the library or no -lc:\n${_text}")
  endif()
  file(READ ${WORK}/kqas.sh _script)
  if(NOT _script MATCHES "ld [^\n]*-dynamic-linker=/lib/ld-linux.so.2 [^\n]*-T [^\n]*link.res")
    message(FATAL_ERROR "${_option}: the link line of the script is not the one expected:\n${_script}")
  endif()
  string(FIND "${_script}" " --rpath-link ${WORK}/rlink -dynamic-linker=" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "${_option}: -Xr does not give ld --rpath-link ${WORK}/rlink:\n${_script}")
  endif()
endforeach()
