# Two programs sharing a unit, compiled by two compilers at once in one directory, several
# times: each run must give each program its own executable, which prints its own line.
# Arguments: -DKQCARM=<compiler> -DWORK=<scratch directory> -DRUNS=<count>
include(${CMAKE_CURRENT_LIST_DIR}/build_common.cmake)
require_tool(_sh sh)
foreach(_run RANGE 1 ${RUNS})
  fresh_work_dir()
  file(WRITE ${WORK}/shared.pas "unit shared;\ninterface\nfunction greeting(const who: string): string;\nimplementation\nfunction greeting(const who: string): string;\nbegin\n  greeting := 'this is ' + who;\nend;\nend.\n")
  file(WRITE ${WORK}/alpha.pas "program alpha;\nuses shared;\nbegin\n  writeln(greeting('alpha'));\nend.\n")
  file(WRITE ${WORK}/beta.pas "program beta;\nuses shared;\nvar i: integer;\nbegin\n  for i := 1 to 2 do writeln(greeting('beta'), ' ', i);\nend.\n")
  # Both started before either ends; the compiler comes in as $1, never as shell text.
  execute_process(
    COMMAND ${_sh} -c [[
"$1" alpha.pas >alpha.log 2>&1 & a=$!
"$1" beta.pas >beta.log 2>&1 & b=$!
wait $a; ea=$?; wait $b; eb=$?
echo "$ea $eb"]] sh ${KQCARM}
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE _rc OUTPUT_VARIABLE _codes TIMEOUT 120)
  file(READ ${WORK}/alpha.log _alpha_log)
  file(READ ${WORK}/beta.log _beta_log)
  if(NOT _rc EQUAL 0 OR NOT _codes STREQUAL "0 0\n")
    message(FATAL_ERROR "run ${_run}: the compilers exited with ${_codes}\n--- alpha\n${_alpha_log}--- beta\n${_beta_log}")
  endif()
  expect_run(${WORK}/alpha "this is alpha\n")
  expect_run(${WORK}/beta "this is beta 1\nthis is beta 2\n")
  # Nothing of a run is left under a name of its own.
  file(GLOB _left ${WORK}/*.kq[0-9]*)
  if(_left)
    message(FATAL_ERROR "run ${_run} left ${_left}")
  endif()
endforeach()
