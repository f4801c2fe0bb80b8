# Fails when a routine the compiler can call by name is not defined by the run-time library:
# every row of nodes/data/helpers.def (a compilerproc routine's assembler name is its name in
# lower case), every routine row of infra/data/rtlnames.def (the ZVK_ names the compiler writes
# into code and the -init/-fini routines of the targets) and the string check helpers the code
# generator composes from a string kind; also when an entry point or a start-up object of that
# table is missing. The sources are read only to keep them to the tables: a zvk_ name the
# compiler calls must be a row of helpers.def, a ZVK_ name, an entry point or a start-up object
# written as a literal fails, as does a ZVK_ name composed in a form this check cannot complete.
# Runnable by hand once the library is built:
#   cmake -DSOURCE_DIR=<checkout> -DOBJECTS="<dir>/system.o;<dir>/prt0.o;..." \
#         -P tests/rtl/check_helpers.cmake
# Optional: -DNM=<nm program> (default arm-linux-gnueabi-nm from PATH).
# Windows CE's library (PE-COFF objects, which nm does not read) is checked from its units'
# assembler text, -DASSEMBLY="<dir>/system.s;...", with OBJECTS the ELF objects of the same
# assembler sources it shares with Linux (errors.o, setjmp.o): it must define the Windows CE
# symbols (the wince rows: entry points and exception handler) besides the routines, and no
# start-up object.
cmake_policy(VERSION 3.24)
if(NOT NM)
  find_program(NM arm-linux-gnueabi-nm NO_CACHE)
  if(NOT NM)
    message(FATAL_ERROR "arm-linux-gnueabi-nm not installed")
  endif()
endif()

file(STRINGS ${SOURCE_DIR}/nodes/data/helpers.def _rows REGEX "^RTL_HELPER\\(\"")
set(_wanted)
foreach(_row ${_rows})
  string(REGEX MATCH "^RTL_HELPER\\(\"([^\"]+)\"" _ ${_row})
  string(TOLOWER "${CMAKE_MATCH_1}" _name)
  list(APPEND _wanted ${_name})
endforeach()
list(LENGTH _wanted _table_count)
if(_table_count EQUAL 0)
  message(FATAL_ERROR "no helper rows read from ${SOURCE_DIR}/nodes/data/helpers.def")
endif()
set(_table ${_wanted})

# The run-time library names of infra/data/rtlnames.def: routines and the entry points are
# symbols the library defines, start-up objects are files it builds; the other kinds (system
# types, what each program writes) are no symbols of it.
file(STRINGS ${SOURCE_DIR}/infra/data/rtlnames.def _name_rows REGEX "^RTL_NAME\\(")
set(_entry_points)
set(_startup_objects)
set(_wince_symbols)
foreach(_row ${_name_rows})
  if(NOT _row MATCHES "^RTL_NAME\\([a-z_0-9]+, \"([^\"]+)\", ([a-z]+)\\)")
    message(FATAL_ERROR "malformed row of infra/data/rtlnames.def: ${_row}")
  endif()
  if(CMAKE_MATCH_2 STREQUAL "routine")
    list(APPEND _wanted ${CMAKE_MATCH_1})
  elseif(CMAKE_MATCH_2 STREQUAL "entry")
    list(APPEND _wanted ${CMAKE_MATCH_1})
    list(APPEND _entry_points ${CMAKE_MATCH_1})
  elseif(CMAKE_MATCH_2 STREQUAL "startup")
    list(APPEND _startup_objects ${CMAKE_MATCH_1})
  elseif(CMAKE_MATCH_2 STREQUAL "wince")
    list(APPEND _wince_symbols ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT _startup_objects OR NOT _entry_points OR NOT _wince_symbols)
  message(FATAL_ERROR "no start-up object, entry point or Windows CE symbol read from infra/data/rtlnames.def")
endif()
# Windows CE wants its own symbols in place of the Linux entry points and start-up objects.
if(ASSEMBLY)
  list(REMOVE_ITEM _wanted ${_entry_points})
  list(APPEND _wanted ${_wince_symbols})
endif()

# Conditional symbols of the dialects and switches: ZVK_ names that are no library names.
set(_macro_names ZVK_DELPHI ZVK_TP ZVK_OBJZVK ZVK_GPC ZVK_MACPAS ZVK_PIC ZVK_PROFILE)
# The string check helpers the vector node composes as string_helper_prefix(kind) + suffix; it
# does so for ansistrings and widestrings only.
set(_string_helper_prefixes ZVK_ANSISTR ZVK_WIDESTR)
set(_errors)
file(GLOB _compiler_sources ${SOURCE_DIR}/codegen/*.cpp ${SOURCE_DIR}/arm/*.cpp
     ${SOURCE_DIR}/nodes/*.cpp ${SOURCE_DIR}/parser/*.cpp ${SOURCE_DIR}/targets/*.cpp)
foreach(_source ${_compiler_sources})
  get_filename_component(_file ${_source} NAME)
  file(STRINGS ${_source} _lines REGEX "\"(ZVK|zvk)_|ENTRY\\(|startup_object[a-z_]* = \"")
  foreach(_line ${_lines})
    # An upper-case name is the table's: written as a literal, it escapes the check (a comment
    # may name it).
    set(_found)
    if(NOT _line MATCHES "^[ \t]*//")
      string(REGEX MATCHALL "\"ZVK_[A-Za-z0-9_]*[A-Za-z0-9]\"" _found "${_line}")
    endif()
    foreach(_quoted ${_found})
      string(REPLACE "\"" "" _name ${_quoted})
      if(NOT _name IN_LIST _macro_names)
        list(APPEND _errors "${_file}: ${_name} is written as a literal: name it in infra/data/rtlnames.def")
      endif()
    endforeach()
    # A lower-case name is a compilerproc call: it must be a row of the table, so that the
    # declaration check covers it too.
    string(REGEX MATCHALL "\"zvk_[A-Za-z0-9_]*[A-Za-z0-9]\"" _found "${_line}")
    foreach(_quoted ${_found})
      string(REPLACE "\"" "" _name ${_quoted})
      if(NOT _name IN_LIST _table)
        list(APPEND _errors "${_file}: ${_name} is called but is no row of nodes/data/helpers.def")
      endif()
    endforeach()
    # A linker script's entry point must be an entry row; start-up objects come from the table.
    if(_line MATCHES "ENTRY\\(([A-Za-z_][A-Za-z0-9_]*)\\)" AND NOT CMAKE_MATCH_1 IN_LIST _entry_points
       AND NOT CMAKE_MATCH_1 IN_LIST _wince_symbols)
      list(APPEND _errors "${_file}: entry point ${CMAKE_MATCH_1} is no entry row of infra/data/rtlnames.def")
    endif()
    if(_line MATCHES "startup_object[a-z_]* = \"([A-Za-z0-9_]+)\"")
      list(APPEND _errors "${_file}: start-up object ${CMAKE_MATCH_1}.o is written as a literal: name it in infra/data/rtlnames.def")
    endif()
  endforeach()
endforeach()

# Composed upper-case names: each suffix appended to string_helper_prefix gives one helper per
# string kind; any other way of composing one is unknown to this check and fails it.
file(GLOB _codegen_sources ${SOURCE_DIR}/codegen/*.cpp ${SOURCE_DIR}/arm/*.cpp)
foreach(_source ${_codegen_sources})
  get_filename_component(_file ${_source} NAME)
  file(STRINGS ${_source} _lines REGEX "(\"ZVK_\" *\\+|\\+ *\"_[A-Z])")
  foreach(_line ${_lines})
    if(_line MATCHES "string_helper_prefix\\([^)]*\\) *\\+ *\"(_[A-Z0-9_]+)\"")
      foreach(_prefix ${_string_helper_prefixes})
        list(APPEND _wanted ${_prefix}${CMAKE_MATCH_1})
      endforeach()
    elseif(NOT _line MATCHES "return \"ZVK_\" \\+ upper_string\\(.*string_type_name\\(\\)\\)")
      string(STRIP "${_line}" _line)
      list(APPEND _errors "${_file}: a helper name composed in a way this check does not know: ${_line}")
    endif()
  endforeach()
endforeach()
if(_errors)
  list(JOIN _errors "\n  " _text)
  message(FATAL_ERROR "${_text}")
endif()
list(REMOVE_DUPLICATES _wanted)
list(REMOVE_DUPLICATES _startup_objects)
set(_defined)
if(ASSEMBLY)
  # A symbol is defined by the assembler text that makes it global and labels it.
  foreach(_file ${ASSEMBLY})
    if(NOT EXISTS ${_file})
      message(FATAL_ERROR "run-time library assembler text ${_file} is missing")
    endif()
    file(STRINGS ${_file} _globals REGEX "^[ \t]*\\.globl[ \t]+[A-Za-z_$.][A-Za-z0-9_$.]*")
    file(STRINGS ${_file} _labels REGEX "^[A-Za-z_$.][A-Za-z0-9_$.]*:")
    string(REGEX REPLACE "[ \t]*\\.globl[ \t]+([^ \t;]+)[^;]*" "\\1" _globals "${_globals}")
    string(REGEX REPLACE ":[^;]*" "" _labels "${_labels}")
    foreach(_symbol ${_globals})
      if(_symbol IN_LIST _labels)
        list(APPEND _defined ${_symbol})
      endif()
    endforeach()
  endforeach()
  set(_startup_objects)
endif()
set(_object_names)
foreach(_object ${OBJECTS})
  get_filename_component(_name ${_object} NAME_WE)
  list(APPEND _object_names ${_name})
endforeach()
foreach(_name ${_startup_objects})
  if(NOT _name IN_LIST _object_names)
    list(APPEND _errors "start-up object ${_name}.o a target links is not built with the run-time library")
  endif()
endforeach()
if(_errors)
  list(JOIN _errors "\n  " _text)
  message(FATAL_ERROR "${_text}")
endif()

foreach(_object ${OBJECTS})
  if(NOT EXISTS ${_object})
    message(FATAL_ERROR "run-time library object ${_object} is missing")
  endif()
  execute_process(COMMAND ${NM} --defined-only -g ${_object}
                  OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc TIMEOUT 60)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${_object}")
  endif()
  string(REGEX MATCHALL "[^ \n]+\n" _lines "${_symbols}")
  foreach(_line ${_lines})
    string(STRIP "${_line}" _symbol)
    list(APPEND _defined ${_symbol})
  endforeach()
endforeach()

set(_missing)
foreach(_name ${_wanted})
  if(NOT _name IN_LIST _defined)
    list(APPEND _missing ${_name})
  endif()
endforeach()
if(_missing)
  list(LENGTH _missing _count)
  list(JOIN _missing "\n  " _text)
  message(FATAL_ERROR "${_count} helper(s) the compiler calls are not defined by the run-time library:\n  ${_text}")
endif()
list(LENGTH _wanted _count)
message(STATUS "all ${_count} helpers are defined")
