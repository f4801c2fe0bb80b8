# The Windows CE system unit, compiled with the floating-point emulation the target forces, and
# the set-jump object as the library assembles it hold no floating-point unit instruction, and no
# emulation helper calls an emulation helper: their text is assembled for ARM Linux (nm and
# objdump read no PE-COFF object) and linked whole, so that every branch is resolved, then
# checked as check_softfpu.cmake checks the -Ce unit of Linux.
# Arguments: -DSYSTEM_S=<units/arm-wince>/system.s -DSETJMP_S=<rtl/linux/setjmp.s>
#            -DWORK=<scratch directory>
cmake_policy(VERSION 3.24)
foreach(_tool as ld)
  find_program(_${_tool} arm-linux-gnueabi-${_tool} NO_CACHE)
  if(NOT _${_tool})
    message(FATAL_ERROR "arm-linux-gnueabi-${_tool} not installed")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(_step "system;${SYSTEM_S}" "setjmp;${SETJMP_S};--defsym=zvk_no_fpu=1")
  list(POP_FRONT _step _name _source)
  execute_process(COMMAND ${_as} -march=armv4 -meabi=gnu ${_step} -o ${WORK}/${_name}.o ${_source}
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err TIMEOUT 120)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "assembling ${_source} failed (${_rc}):\n${_err}")
  endif()
endforeach()
# The imports of coredll.dll stay unresolved here.
execute_process(COMMAND ${_ld} --unresolved-symbols=ignore-all -e 0 -o ${WORK}/whole
                        ${WORK}/system.o ${WORK}/setjmp.o
                RESULT_VARIABLE _rc ERROR_VARIABLE _err TIMEOUT 120)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "linking the Windows CE system unit failed (${_rc}):\n${_err}")
endif()
set(OBJECT ${WORK}/whole)
include(${CMAKE_CURRENT_LIST_DIR}/check_softfpu.cmake)
