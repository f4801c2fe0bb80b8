# What the build tests share: the tools they need, a fresh scratch directory ${WORK}, a
# compilation there that must succeed, and a program that must print what it should.
cmake_policy(VERSION 3.24)

# ${var} := the path of the tool `name`; a missing tool fails the test.
macro(require_tool var name)
  find_program(${var} ${name} NO_CACHE)
  if(NOT ${var})
    message(FATAL_ERROR "${name} not installed")
  endif()
endmacro()

# An empty ${WORK}, with the directories named below it.
function(fresh_work_dir)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  foreach(_dir ${ARGN})
    file(MAKE_DIRECTORY "${WORK}/${_dir}")
  endforeach()
endfunction()

# Runs ${KQCARM} with the arguments given in ${WORK}; it must exit 0.
function(compile)
  execute_process(COMMAND ${KQCARM} ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out TIMEOUT 120)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "kqcarm ${ARGN} failed (${_rc}):\n${_out}")
  endif()
endfunction()

# Runs the ARM Linux program `exe` under qemu-arm: it must exit 0 and print `expected`.
function(expect_run exe expected)
  require_tool(_qemu qemu-arm)
  execute_process(COMMAND ${_qemu} ${exe} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 60)
  if(NOT _rc EQUAL 0 OR NOT _out STREQUAL expected)
    message(FATAL_ERROR "${exe} exited with ${_rc} and printed\n${_out}${_err}--- expected\n${expected}")
  endif()
endfunction()
