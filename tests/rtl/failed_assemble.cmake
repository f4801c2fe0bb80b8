# A build whose assembler fails after the unit was compiled once: the assembler (a stand-in
# that, as GNU as does, removes its output before it fails) must not take the unit's object
# from the unit file of the earlier build, so the next build links without -B.
# Arguments: -DKQCARM=<compiler> -DWORK=<scratch directory>
include(${CMAKE_CURRENT_LIST_DIR}/build_common.cmake)
fresh_work_dir(tools)
file(WRITE ${WORK}/unita.pas "unit unita;\ninterface\nconst answer = 42;\nfunction twice(i: integer): integer;\nimplementation\nfunction twice(i: integer): integer;\nbegin\n  twice := i * 2;\nend;\nend.\n")
file(WRITE ${WORK}/prog.pas "program prog;\nuses unita;\nbegin\n  writeln(twice(answer));\nend.\n")
file(WRITE ${WORK}/tools/fake-as [[#!/bin/sh
while [ $# -gt 0 ]; do
  if [ "$1" = "-o" ]; then rm -f -- "$2"; fi
  shift
done
echo "fake-as: refused" >&2
exit 1
]])
file(CHMOD ${WORK}/tools/fake-as PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

compile(prog.pas)
execute_process(COMMAND ${KQCARM} -B -XP${WORK}/tools/fake- prog.pas WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out TIMEOUT 120)
if(_rc EQUAL 0)
  message(FATAL_ERROR "kqcarm succeeded with a failing assembler:\n${_out}")
endif()
file(REMOVE ${WORK}/prog)
compile(prog.pas)
expect_run(${WORK}/prog "84\n")
file(GLOB _left ${WORK}/*.kq[0-9]*)
if(_left)
  message(FATAL_ERROR "the failed build left ${_left}")
endif()
