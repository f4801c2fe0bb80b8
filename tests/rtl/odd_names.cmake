# Programs whose source, unit and output directories hold a double quote (which ld's script
# syntax cannot hold in a name) or begin with '-' (which a tool would take for an option): each
# compiles, links and prints what it should under qemu-arm.
# Arguments: -DKQCARM=<compiler> -DWORK=<scratch directory>
include(${CMAKE_CURRENT_LIST_DIR}/build_common.cmake)
fresh_work_dir("src\"dir" "unit\"s")
file(WRITE "${WORK}/unit\"s/shared.pas" "unit shared;\ninterface\nfunction greeting: string;\nimplementation\nfunction greeting: string;\nbegin\n  greeting := 'odd names work';\nend;\nend.\n")
file(WRITE "${WORK}/src\"dir/prog.pas" "program prog;\nuses shared;\nbegin\n  writeln(greeting);\nend.\n")

# options, separated by commas|the executable made
set(_cases
    "-Fuunit\"s|src\"dir/prog"
    "-Fuunit\"s,-FE-out\"exe/,-FU-unit\"out/|-out\"exe/prog"
    "-Fuunit\"s,-FE-exe/,-FU-units/,-XX|-exe/prog")
foreach(_case ${_cases})
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _options)
  list(GET _parts 1 _exe)
  string(REPLACE "," ";" _options "${_options}")
  foreach(_option ${_options})
    if(_option MATCHES "^-F[EU](.*)$")
      file(MAKE_DIRECTORY "${WORK}/${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(GLOB_RECURSE _old "${WORK}/*.kqu" "${WORK}/*.o")
  if(_old)
    file(REMOVE ${_old})
  endif()
  compile(${_options} "src\"dir/prog.pas")
  expect_run("${WORK}/${_exe}" "odd names work\n")
endforeach()
