# Compiles one self-checking program of tests/programs/lang in one dialect with one option set,
# runs it under qemu-arm and passes when it exits with 0, writes nothing to standard error and
# prints at least one line, every line ending in "PASS".
# Arguments: -DKQCARM=<compiler> -DPROGRAM=<name>.pas -DMODE=<dialect> "-DOPTIONS=<list>"
#            -DWORK=<scratch directory>
cmake_policy(VERSION 3.24)
find_program(_qemu qemu-arm NO_CACHE)
if(NOT _qemu)
  message(FATAL_ERROR "qemu-arm not installed")
endif()
get_filename_component(_name ${PROGRAM} NAME_WE)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${KQCARM} -M${MODE} ${OPTIONS} -FE${WORK} -FU${WORK} ${PROGRAM}
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 120)
if(NOT _rc EQUAL 0 OR NOT EXISTS ${WORK}/${_name})
  message(FATAL_ERROR "compiling ${PROGRAM} (-M${MODE} ${OPTIONS}) failed (${_rc}):\n${_out}${_err}")
endif()
execute_process(COMMAND ${_qemu} ${WORK}/${_name}
                WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 60)
string(REGEX REPLACE "\n$" "" _lines "${_out}")
string(REPLACE "\n" ";" _lines "${_lines}")
set(_failed)
foreach(_line IN LISTS _lines)
  if(NOT _line MATCHES "PASS$")
    string(APPEND _failed "${_line}\n")
  endif()
endforeach()
if(_out STREQUAL "" OR _failed OR NOT _rc STREQUAL "0" OR NOT _err STREQUAL "")
  message(FATAL_ERROR "${_name} (-M${MODE} ${OPTIONS}) exited with ${_rc}\n--- failed cases\n${_failed}--- standard error\n${_err}")
endif()
