# Shows that the helper check fails on the faults it is there for: a copy of the compiler's
# sources gains a compilerproc call the table lacks, a check helper composed in a form the check
# cannot complete, a ZVK_ routine, a start-up object or an entry point written past the name
# table, and the name table gains a routine or a start-up object the library lacks; each must
# be reported, and the unchanged copy must pass.
# With -DASSEMBLY=<Windows CE assembler text> and -DASSEMBLY_OBJECTS=<the objects it shares>
# the check of the Windows CE library likewise fails on a Windows CE symbol the library lacks.
# With -DKQCARM and -DUNIT_ROOT, the links of the
# targets without an operating system are checked over a copy of the built units whose PalmOS
# start-up object uses a symbol its script lacks, or lacks the entry point.
# Arguments: -DSOURCE_DIR=<checkout> -DOBJECTS=<library objects> -DWORK=<scratch directory>
#   [-DKQCARM=<kqcarm> -DUNIT_ROOT=<build>/units]
cmake_policy(VERSION 3.24)
file(REMOVE_RECURSE ${WORK})
foreach(_folder codegen arm nodes parser targets)
  file(GLOB _sources ${SOURCE_DIR}/${_folder}/*.cpp)
  file(COPY ${_sources} DESTINATION ${WORK}/${_folder})
endforeach()
file(GLOB _sources ${SOURCE_DIR}/targets/*.h)
file(COPY ${_sources} DESTINATION ${WORK}/targets)
file(COPY ${SOURCE_DIR}/nodes/data/helpers.def DESTINATION ${WORK}/nodes/data)
file(COPY ${SOURCE_DIR}/infra/data/rtlnames.def DESTINATION ${WORK}/infra/data)

# Further arguments go to the check.
function(run_check out_rc out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK} "-DOBJECTS=${_objects}"
                          "-DASSEMBLY=${_assembly}" ${ARGN}
                          -P ${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 120)
  set(${out_rc} ${_rc} PARENT_SCOPE)
  set(${out_text} "${_out}${_err}" PARENT_SCOPE)
endfunction()

set(_assembly)
set(_objects ${OBJECTS})
run_check(_rc _text)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the unchanged sources fail the check:\n${_text}")
endif()

# file|planted line (no semicolons: they would split the list; the check reads lines as text)|
# what the report must say
set(_faults
    "nodes/nld.cpp|    tcallnode::create_compilerproc(\"zvk_not_in_table\", nullptr)|zvk_not_in_table is called but"
    "codegen/ncgmem.cpp|    call_check_helper(other_prefix(def) + \"_FOO\", {})|composed in a way this check"
    "arm/cgcpu.cpp|    call_by_name(list, \"ZVK_NOT_DEFINED\")|ZVK_NOT_DEFINED"
    "targets/t_linux.cpp|        startup_object = \"noprt0\"|start-up object noprt0.o"
    "targets/t_palmos.h|inline constexpr const char* palmos_startup_object = \"nocrt0\"|start-up object nocrt0.o"
    "targets/t_linux.cpp|    tcommand_value init_text{\"$INIT\", {{\"-init\", \"\"}, {\"ZVK_LIB_NONE\", \"\"}}}|ZVK_LIB_NONE"
    "targets/t_linux.cpp|    \"ENTRY(_no_start)\",|_no_start"
    "infra/data/rtlnames.def|RTL_NAME(not_defined, \"ZVK_NOT_IN_LIBRARY\", routine)|ZVK_NOT_IN_LIBRARY"
    "infra/data/rtlnames.def|RTL_NAME(no_startup, \"noprt1\", startup)|start-up object noprt1.o")
foreach(_fault ${_faults})
  string(REPLACE "|" ";" _parts "${_fault}")
  list(GET _parts 0 _file)
  list(GET _parts 1 _line)
  list(GET _parts 2 _expected)
  file(READ ${WORK}/${_file} _original)
  file(APPEND ${WORK}/${_file} "${_line}\n")
  run_check(_rc _text)
  file(WRITE ${WORK}/${_file} "${_original}")
  if(_rc EQUAL 0 OR NOT _text MATCHES "${_expected}")
    message(FATAL_ERROR "${_file} with '${_line}' should fail the check with '${_expected}':\n${_text}")
  endif()
endforeach()

if(ASSEMBLY)
  set(_assembly ${ASSEMBLY})
  set(_objects ${ASSEMBLY_OBJECTS})
  run_check(_rc _text)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "the Windows CE library fails the check unchanged:\n${_text}")
  endif()
  file(READ ${WORK}/infra/data/rtlnames.def _original)
  file(APPEND ${WORK}/infra/data/rtlnames.def "RTL_NAME(wince_none, \"_NoCRTStartup\", wince)\n")
  run_check(_rc _text)
  file(WRITE ${WORK}/infra/data/rtlnames.def "${_original}")
  if(_rc EQUAL 0 OR NOT _text MATCHES "_NoCRTStartup")
    message(FATAL_ERROR "a Windows CE entry point the library lacks should fail the check:\n${_text}")
  endif()
  set(_assembly)
  set(_objects ${OBJECTS})
endif()

if(DEFINED KQCARM)
  set(_units ${WORK}/units)
  file(COPY ${UNIT_ROOT}/ DESTINATION ${_units})
  set(_noos -DKQCARM=${KQCARM} -DUNIT_ROOT=${_units} -DWORK=${WORK}/links -DNOOS_TARGETS=palmos)
  run_check(_rc _text ${_noos})
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "the unchanged units fail the check:\n${_text}")
  endif()
  file(READ ${WORK}/infra/data/rtlnames.def _original)
  file(APPEND ${WORK}/infra/data/rtlnames.def "RTL_NAME(no_startup, \"noprt2\", noos)\n")
  run_check(_rc _text ${_noos})
  file(WRITE ${WORK}/infra/data/rtlnames.def "${_original}")
  if(_rc EQUAL 0 OR NOT _text MATCHES "start-up object noprt2.o")
    message(FATAL_ERROR "a noos start-up row built for no target should fail the check:\n${_text}")
  endif()
  # start-up source | what the report must say
  set(_startups
      ".globl _start\n.weak __no_heap\n_start: ldr r0, =__no_heap\n|crt0.o uses __no_heap"
      ".globl start\nstart: b start\n|does not define the entry point _start")
  include(${CMAKE_CURRENT_LIST_DIR}/case_fields.cmake)
  foreach(_startup ${_startups})
    kqc_case_fields("${_startup}" _source _expected)
    file(WRITE ${WORK}/crt0.s "${_source}")
    execute_process(COMMAND arm-none-eabi-as -EB -o ${_units}/arm-palmos/crt0.o ${WORK}/crt0.s
                    COMMAND_ERROR_IS_FATAL ANY)
    run_check(_rc _text ${_noos})
    if(_rc EQUAL 0 OR NOT _text MATCHES "${_expected}")
      message(FATAL_ERROR "a start-up object of\n${_source}\nshould fail the check with '${_expected}':\n${_text}")
    endif()
  endforeach()
endif()
message(STATUS "every planted fault fails the check")
