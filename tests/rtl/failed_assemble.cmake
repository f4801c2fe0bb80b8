# A build whose assembler fails after the unit was compiled once: the assembler (a stand-in
# that, as GNU as does, removes its output before it fails) must not take the unit's object
# from the unit file of the earlier build, so the next build links without -B.
# Arguments: -DKQCARM=<compiler> -DWORK=<scratch directory>
cmake_policy(VERSION 3.24)
find_program(_qemu qemu-arm NO_CACHE)
if(NOT _qemu)
  message(FATAL_ERROR "qemu-arm not installed")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tools)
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

function(compile _expect_success)
  execute_process(COMMAND ${KQCARM} ${ARGN} prog.pas WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out TIMEOUT 120)
  if(_expect_success AND NOT _rc EQUAL 0)
    message(FATAL_ERROR "kqcarm ${ARGN} prog.pas failed (${_rc}):\n${_out}")
  elseif(NOT _expect_success AND _rc EQUAL 0)
    message(FATAL_ERROR "kqcarm ${ARGN} prog.pas succeeded with a failing assembler:\n${_out}")
  endif()
endfunction()

compile(TRUE)
compile(FALSE -B -XP${WORK}/tools/fake-)
file(REMOVE ${WORK}/prog)
compile(TRUE)
execute_process(COMMAND ${_qemu} ${WORK}/prog RESULT_VARIABLE _rc OUTPUT_VARIABLE _out TIMEOUT 60)
if(NOT _rc EQUAL 0 OR NOT _out STREQUAL "84\n")
  message(FATAL_ERROR "prog exited with ${_rc} and printed '${_out}', expected 84")
endif()
file(GLOB _left ${WORK}/*.kq[0-9]*)
if(_left)
  message(FATAL_ERROR "the failed build left ${_left}")
endif()
