# Assembles the start-up objects with a stand-in main program, links them without any library
# and runs the result under qemu-arm: the arguments come back one per line and the exit code is
# the argument count. A missing tool fails the test.
# Arguments: -DRTL_DIR=<rtl/linux> -DDRIVER=<startup_driver.s> -DWORK=<scratch directory>
cmake_policy(VERSION 3.24)
foreach(tool arm-linux-gnueabi-as arm-linux-gnueabi-ld qemu-arm)
  find_program(_path_${tool} ${tool} NO_CACHE)
  if(NOT _path_${tool})
    message(FATAL_ERROR "${tool} not installed")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})
set(_objects)
foreach(src ${RTL_DIR}/prt0.s ${RTL_DIR}/syscall.s ${DRIVER})
  get_filename_component(_name ${src} NAME_WE)
  execute_process(COMMAND ${_path_arm-linux-gnueabi-as} -march=armv4 -mfpu=softfpa -meabi=gnu
                          -o ${WORK}/${_name}.o ${src}
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err TIMEOUT 30)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "assembling ${src} failed: ${_err}")
  endif()
  list(APPEND _objects ${WORK}/${_name}.o)
endforeach()
execute_process(COMMAND ${_path_arm-linux-gnueabi-ld} -static -o ${WORK}/startup ${_objects}
                RESULT_VARIABLE _rc ERROR_VARIABLE _err TIMEOUT 30)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "linking failed: ${_err}")
endif()
execute_process(COMMAND ${_path_qemu-arm} ${WORK}/startup one "two words" three
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out TIMEOUT 20)
set(_expected "one\ntwo words\nthree\n")
if(NOT _out STREQUAL _expected)
  message(FATAL_ERROR "output was [${_out}], expected [${_expected}]")
endif()
if(NOT _rc EQUAL 4)
  message(FATAL_ERROR "exit code was ${_rc}, expected 4 (the argument count)")
endif()
