# Compiles a Pascal program for Windows CE (kqcarm -Twince, linked in-process), runs it through
# the loader under qemu-arm and compares its standard output and exit code with <name>.out and
# <name>.exit (0 when absent), its standard error with the regular expression in <name>.err (or
# with nothing); <name>.in is its standard input, <name>.args its arguments, <name>.opts further
# compiler options, OPTIONS more of them. LIBRARIES, when given, are libraries compiled first into
# the same directory, where the loader finds their DLLs. Skipped (the text "skipped: ") while the Windows CE library or
# its assembler stand-in is not built.
# Arguments: -DKQCARM=<compiler> -DLOADER=<wceload> -DPROGRAM=<name>.pas -DWORK=<scratch>
#            [-DOPTIONS=<options>] [-DLIBRARIES=<library>.pas;...]
cmake_policy(VERSION 3.24)
include(${CMAKE_CURRENT_LIST_DIR}/wince_built.cmake)
kqc_return_unless_wince_built()
find_program(_qemu qemu-arm NO_CACHE)
if(NOT _qemu)
  message(FATAL_ERROR "qemu-arm not installed")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Compiles source for Windows CE into WORK; the file written must be there.
function(compile_wince source written)
  get_filename_component(_dir ${source} DIRECTORY)
  get_filename_component(_name ${source} NAME_WE)
  set(_options)
  if(EXISTS ${_dir}/${_name}.opts)
    file(STRINGS ${_dir}/${_name}.opts _options)
  endif()
  execute_process(COMMAND ${KQCARM} -Twince -FE${WORK} -FU${WORK} -Fu${_dir}/units ${_options} ${OPTIONS}
                          ${source}
                  WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 120)
  if(NOT _rc EQUAL 0 OR NOT EXISTS ${WORK}/${written})
    message(FATAL_ERROR "compiling ${source} for Windows CE failed (${_rc}):\n${_out}${_err}")
  endif()
endfunction()

foreach(_source ${LIBRARIES})
  get_filename_component(_library ${_source} NAME_WE)
  compile_wince(${_source} ${_library}.dll)
endforeach()
get_filename_component(_dir ${PROGRAM} DIRECTORY)
get_filename_component(_name ${PROGRAM} NAME_WE)
compile_wince(${PROGRAM} ${_name}.exe)

include(${CMAKE_CURRENT_LIST_DIR}/../rtl/compare_run.cmake)
# Windows CE text files end their lines with CR LF.
set(KQC_COMPARE_CRLF ON)
kqc_compare_run(${_dir} ${_name} ${_qemu} ${LOADER} ${WORK}/${_name}.exe)
