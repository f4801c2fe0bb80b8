# Runs a compiled program case and compares what it did with the files beside its source:
# <dir>/<name>.args are appended to the command, <name>.in is its standard input (else
# /dev/null); its standard output must equal <name>.out, its exit code <name>.exit (0 when
# absent), and its standard error match the regular expression in <name>.err, or be empty when
# that file is absent. The command (the rest of the arguments) runs in WORK.
# With KQC_COMPARE_CRLF set, the program ends its lines with CR LF where <name>.out has LF.
function(kqc_compare_run dir name)
  set(_args)
  if(EXISTS ${dir}/${name}.args)
    file(STRINGS ${dir}/${name}.args _args)
  endif()
  set(_input /dev/null)
  if(EXISTS ${dir}/${name}.in)
    set(_input ${dir}/${name}.in)
  endif()
  execute_process(COMMAND ${ARGN} ${_args}
                  WORKING_DIRECTORY ${WORK}
                  INPUT_FILE ${_input}
                  RESULT_VARIABLE _rc OUTPUT_FILE ${WORK}/${name}.stdout ERROR_VARIABLE _err
                  TIMEOUT 60)
  file(READ ${WORK}/${name}.stdout _out)

  file(READ ${dir}/${name}.out _expected)
  set(_expected_exit 0)
  if(EXISTS ${dir}/${name}.exit)
    file(STRINGS ${dir}/${name}.exit _expected_exit LIMIT_COUNT 1)
  endif()
  # CMake's reading drops carriage returns, so line ends are compared as files.
  set(_same_line_ends TRUE)
  if(KQC_COMPARE_CRLF)
    string(REPLACE "\n" "\r\n" _expected_crlf "${_expected}")
    file(WRITE ${WORK}/${name}.expected "${_expected_crlf}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name}.expected
                            ${WORK}/${name}.stdout RESULT_VARIABLE _differ)
    if(NOT _differ EQUAL 0)
      set(_same_line_ends FALSE)
    endif()
  endif()
  if(NOT _out STREQUAL _expected OR NOT _same_line_ends)
    set(_how "")
    if(NOT _same_line_ends)
      set(_how " (its lines must end with CR LF)")
    endif()
    message(FATAL_ERROR "output of ${name} differs${_how}.\n--- expected\n${_expected}--- got\n${_out}--- stderr\n${_err}")
  endif()
  if(NOT _rc STREQUAL _expected_exit)
    message(FATAL_ERROR "${name} exited with ${_rc}, expected ${_expected_exit}\n--- stderr\n${_err}")
  endif()
  if(EXISTS ${dir}/${name}.err)
    file(STRINGS ${dir}/${name}.err _expected_err LIMIT_COUNT 1)
    if(NOT _err MATCHES "${_expected_err}")
      message(FATAL_ERROR "standard error of ${name} does not match ${_expected_err}\n--- got\n${_err}")
    endif()
  elseif(NOT _err STREQUAL "")
    message(FATAL_ERROR "${name} wrote to standard error, expected nothing\n--- got\n${_err}")
  endif()
endfunction()
