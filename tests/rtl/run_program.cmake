# Compiles one Pascal program with kqcarm (options: none, so the zvk.cfg beside the compiler and
# its run-time library are used), runs it under qemu-arm and compares its standard output and
# exit code with <name>.out and <name>.exit (0 when absent), and its standard error with the
# regular expression in <name>.err, or with nothing when that file is absent; <name>.in is its standard input,
# <name>.args its arguments and <name>.opts further compiler options, one per line; with
# <name>.strip present the program's debug sections are stripped before it runs. The units the
# programs share live in units/ beside them. A missing tool fails.
# Arguments: -DKQCARM=<compiler> -DPROGRAM=<name>.pas -DWORK=<scratch directory>
cmake_policy(VERSION 3.24)
find_program(_qemu qemu-arm NO_CACHE)
if(NOT _qemu)
  message(FATAL_ERROR "qemu-arm not installed")
endif()
get_filename_component(_dir ${PROGRAM} DIRECTORY)
get_filename_component(_name ${PROGRAM} NAME_WE)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(_options)
if(EXISTS ${_dir}/${_name}.opts)
  file(STRINGS ${_dir}/${_name}.opts _options)
endif()
execute_process(COMMAND ${KQCARM} -FE${WORK} -FU${WORK} -Fu${_dir}/units ${_options} ${PROGRAM}
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 120)
if(NOT _rc EQUAL 0 OR NOT EXISTS ${WORK}/${_name})
  message(FATAL_ERROR "compiling ${PROGRAM} failed (${_rc}):\n${_out}${_err}")
endif()

if(EXISTS ${_dir}/${_name}.strip)
  find_program(_strip arm-linux-gnueabi-strip NO_CACHE)
  if(NOT _strip)
    message(FATAL_ERROR "arm-linux-gnueabi-strip not installed")
  endif()
  execute_process(COMMAND ${_strip} --strip-debug ${WORK}/${_name} RESULT_VARIABLE _rc TIMEOUT 60)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "stripping ${_name} failed (${_rc})")
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/compare_run.cmake)
kqc_compare_run(${_dir} ${_name} ${_qemu} ${WORK}/${_name})
