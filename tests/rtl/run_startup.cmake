# Assembles start-up and system-call objects of the run-time library with a stand-in main
# program, links them without any library and runs the result under qemu-arm, comparing its
# standard output and exit code. A missing tool fails the test.
# Arguments: -DRTL_DIR=<rtl/linux> -DSOURCES=<rtl assembler units;...> -DDRIVER=<driver.s>
#            -DWORK=<scratch directory> -DARGS=<arguments;...> -DEXPECT_OUT=<text>
#            -DEXPECT_EXIT=<code>
cmake_policy(VERSION 3.24)
foreach(tool arm-linux-gnueabi-as arm-linux-gnueabi-ld qemu-arm)
  find_program(_path_${tool} ${tool} NO_CACHE)
  if(NOT _path_${tool})
    message(FATAL_ERROR "${tool} not installed")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})
set(_objects)
set(_sources)
foreach(unit ${SOURCES})
  list(APPEND _sources ${RTL_DIR}/${unit}.s)
endforeach()
foreach(src ${_sources} ${DRIVER})
  get_filename_component(_name ${src} NAME_WE)
  execute_process(COMMAND ${_path_arm-linux-gnueabi-as} -march=armv4 -mfpu=fpa -meabi=gnu
                          -o ${WORK}/${_name}.o ${src}
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err TIMEOUT 30)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "assembling ${src} failed: ${_err}")
  endif()
  list(APPEND _objects ${WORK}/${_name}.o)
endforeach()
execute_process(COMMAND ${_path_arm-linux-gnueabi-ld} -static -o ${WORK}/driver ${_objects}
                RESULT_VARIABLE _rc ERROR_VARIABLE _err TIMEOUT 30)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "linking failed: ${_err}")
endif()
execute_process(COMMAND ${_path_qemu-arm} ${WORK}/driver ${ARGS}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out TIMEOUT 20)
string(REPLACE "\\n" "\n" _expected "${EXPECT_OUT}")
if(NOT _out STREQUAL _expected)
  message(FATAL_ERROR "output was [${_out}], expected [${_expected}]")
endif()
if(NOT _rc EQUAL EXPECT_EXIT)
  message(FATAL_ERROR "exit code was ${_rc}, expected ${EXPECT_EXIT}")
endif()
