# The assembler text goes out routine by routine while the module is compiled: smart-link
# pieces are still assembled one by one into the unit's library, a write that fails in the
# middle of the module is reported where it happened and leaves no success behind, and a module
# that fails after some routines were written leaves none of their files.
# Arguments: -DKQCARM=<compiler> -DWORK=<scratch directory>
include(${CMAKE_CURRENT_LIST_DIR}/build_common.cmake)
require_tool(_ar arm-linux-gnueabi-ar)
require_tool(_nm arm-linux-gnueabi-nm)
fresh_work_dir()

set(_routines "")
foreach(_name twice thrice unused_one)
  string(APPEND _routines "function ${_name}(i: integer): integer;\n")
endforeach()
file(WRITE ${WORK}/unita.pas "unit unita;\ninterface\n${_routines}implementation\n"
  "function twice(i: integer): integer;\nbegin\n  twice := i * 2;\nend;\n"
  "function thrice(i: integer): integer;\nbegin\n  thrice := i * 3;\nend;\n"
  "function unused_one(i: integer): integer;\nbegin\n  unused_one := i - 1;\nend;\nend.\n")
file(WRITE ${WORK}/prog.pas "program prog;\nuses unita;\nbegin\n  writeln(twice(21), thrice(2));\nend.\n")
compile(-CX -XX prog.pas)
expect_run(${WORK}/prog "426\n")
execute_process(COMMAND ${_ar} t ${WORK}/libpunita.a OUTPUT_VARIABLE _members RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _members STREQUAL "unita0s4.o\nunita0s3.o\nunita0s2.o\nunita0s1.o\n")
  message(FATAL_ERROR "the unit's library holds\n${_members}")
endif()
execute_process(COMMAND ${_nm} ${WORK}/prog OUTPUT_VARIABLE _symbols)
if(NOT _symbols MATCHES "UNITA_TWICE" OR _symbols MATCHES "UNITA_UNUSED_ONE")
  message(FATAL_ERROR "the smart link kept the wrong routines:\n${_symbols}")
endif()

# Enough routines for several buffers of text, and a note from the last one; the file is the
# full device from the start.
set(_body "")
foreach(_i RANGE 1 600)
  string(APPEND _body "procedure p${_i}(var a, b: longint);\nbegin\n  a := a * ${_i} + b;\n"
         "  if a > b then b := a - ${_i} else b := b + a;\nend;\n")
endforeach()
file(WRITE ${WORK}/big.pas "program big;\nvar x, y: longint;\n${_body}"
  "procedure last;\nvar unused_local: longint;\nbegin\nend;\nbegin\n  p1(x, y);\nend.\n")
file(CREATE_LINK /dev/full ${WORK}/big.s SYMBOLIC)
execute_process(COMMAND ${KQCARM} -s -vn big.pas WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out TIMEOUT 120)
string(REGEX MATCHALL "[^\n]*Can't create assembler file[^\n]*" _reports "${_out}")
list(LENGTH _reports _count)
string(FIND "${_out}" "unused_local\" not used" _note_at)
string(FIND "${_out}" "Can't create" _report_at)
# The report comes after the messages of every routine, pointing at the line whose text filled
# the first buffer, as when the module was written at its end.
if(_rc EQUAL 0 OR NOT _count EQUAL 1 OR _note_at EQUAL -1 OR _report_at LESS _note_at
   OR NOT _out MATCHES "big\\.pas\\(([0-9]+),[0-9]+\\) Error: Can't create"
   OR NOT _out MATCHES "There were 1 errors")
  message(FATAL_ERROR "a failed write gave (${_rc}):\n${_out}")
endif()
string(REGEX MATCH "big\\.pas\\(([0-9]+),[0-9]+\\) Error: Can't create" _line "${_out}")
if(CMAKE_MATCH_1 GREATER 2000)
  message(FATAL_ERROR "the failed write points at line ${CMAKE_MATCH_1}:\n${_out}")
endif()

# An error in the last routine, after the others were written as pieces.
file(WRITE ${WORK}/unitb.pas "unit unitb;\ninterface\nprocedure p1;\nprocedure p2;\nimplementation\n"
  "procedure p1;\nbegin\nend;\nprocedure p2;\nbegin\n  undefined_name := 1;\nend;\nend.\n")
execute_process(COMMAND ${KQCARM} -CX unitb.pas WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out TIMEOUT 120)
file(GLOB _left ${WORK}/*.kq[0-9]* ${WORK}/unitb.o ${WORK}/unitb.s ${WORK}/libpunitb.a)
if(_rc EQUAL 0 OR _left)
  message(FATAL_ERROR "the failed unit (${_rc}) left ${_left}:\n${_out}")
endif()
