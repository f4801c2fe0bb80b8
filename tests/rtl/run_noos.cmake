# Compiles a program for a target without an operating system, links it by hand with the
# library's start-up object, system unit and check objects (ld's own layout, or SCRIPT), runs it
# under qemu-arm stopped by gdb at the halt loop, and compares the output buffer and exit code.
# PalmOS, the big-endian target, starts from crt0, links with -EB (or through ldpalm and palm.ld,
# LINKED) and runs under qemu-armeb.
# Arguments: -DKQCARM= -DTARGET=<embedded|gba|nds|palmos> -DUNIT_DIR=<units/arm-...> -DSOURCE=<prog.pas>
#   -DWORK=<dir> [-DOPTIONS=<kqcarm options;...>] [-DSCRIPT=<linker script>]
#   [-DCARTRIDGE=<script>: run the ROM image objcopy makes of the program, laid out by it]
#   [-DRTL=<rtl source dir>: the system unit is compiled here first, with OPTIONS, and the start-up
#   and check objects taken from UNIT_DIR]
#   -DEXPECT_EXIT=<code>, and -DEXPECT_OUT_FILE=<file> (exact) or -DEXPECT_MATCH=<regex> (\n in
#   it stands for a line end). [-DLINKED=ON: the compiler links the program itself, through the
#   target's linker, into <name>.elf (PalmOS: <name>), in place of the link by hand]
#   [-DEMULATOR=<mgba|desmume>: the compiler links the ROM image (gba: <name>.gba; nds:
#   <name>.nds of <name>.arm9.elf), which runs in that emulator in place of qemu-arm, read by gdb
#   through the emulator's stub; skipped where the emulator is not installed]
if(DEFINED EMULATOR)
  if(EMULATOR STREQUAL "mgba")
    set(_emulator_names mgba)
    set(_emulator_package mgba-sdl)
  else()
    set(_emulator_names desmume-cli)
    set(_emulator_package desmume)
  endif()
  find_program(_emulator NAMES ${_emulator_names} PATHS /usr/games NO_CACHE)
  if(NOT _emulator)
    message("${_emulator_names} (Debian package ${_emulator_package}) is not installed: skipped")
    return()
  endif()
  set(LINKED ON)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(_name ${SOURCE} NAME_WE)
if(DEFINED RTL)
  set(_units ${WORK}/units)
  file(MAKE_DIRECTORY ${_units})
  execute_process(COMMAND ${KQCARM} -T${TARGET} ${OPTIONS} -O2 -Us -Fi${RTL} -FU${_units} -FE${_units}
                          ${RTL}/system.pas
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "compiling the system unit failed:\n${_out}")
  endif()
  file(GLOB _objects ${UNIT_DIR}/*rt0*.o ${UNIT_DIR}/errors.o ${UNIT_DIR}/setjmp.o
                    ${UNIT_DIR}/memory.o)
  file(COPY ${_objects} DESTINATION ${_units})
  set(UNIT_DIR ${_units})
endif()
set(_no_link -Cn)
if(LINKED)
  set(_no_link)
endif()
execute_process(COMMAND ${KQCARM} -T${TARGET} ${OPTIONS} ${_no_link} -Fu${UNIT_DIR} -FU${WORK} -FE${WORK} ${SOURCE}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
# A target with no linker yet ends the compile with "Creation of Executables not supported"
# once the object is written; that error alone is no failure here.
string(REGEX REPLACE "[^\n]*(Creation of Executables not supported|There were 1 errors|Compilation aborted)[^\n]*\n?" "" _other "${_out}")
if(NOT EXISTS ${WORK}/${_name}.o OR (NOT _rc EQUAL 0 AND NOT _other STREQUAL ""))
  message(FATAL_ERROR "compiling ${SOURCE} failed:\n${_out}")
endif()
set(_elf ${WORK}/${_name}.elf)
set(_startup prt0.o)
set(_ld_order)
set(_qemu qemu-arm)
if("${TARGET}" STREQUAL "palmos")
  set(_startup crt0.o)
  set(_ld_order -EB)
  set(_qemu qemu-armeb)
  # ldpalm writes the program without an extension.
  if(LINKED)
    set(_elf ${WORK}/${_name})
  endif()
elseif("${TARGET}" STREQUAL "nds")
  set(_elf ${WORK}/${_name}.arm9.elf)
endif()
set(_script)
if(DEFINED SCRIPT)
  set(_script -T ${SCRIPT})
endif()
if(LINKED)
  if(NOT _rc EQUAL 0 OR NOT EXISTS ${_elf})
    message(FATAL_ERROR "compiling and linking ${SOURCE} failed:\n${_out}")
  endif()
else()
  execute_process(COMMAND arm-none-eabi-ld ${_ld_order} -g --gc-sections ${_script} -o ${_elf} ${UNIT_DIR}/${_startup}
                          ${WORK}/${_name}.o ${UNIT_DIR}/system.o ${UNIT_DIR}/errors.o
                          ${UNIT_DIR}/setjmp.o ${UNIT_DIR}/memory.o
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "linking ${_elf} failed:\n${_out}")
  endif()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/elf_entry.cmake)
set(_failures "")
kqc_read_elf(${_elf} _header _symbols _failures)
if(NOT _failures STREQUAL "")
  message(FATAL_ERROR "${_failures}")
endif()

# A cartridge runs from its ROM image alone: what the program finds in RAM the start-up put there.
set(_run ${_elf})
if(DEFINED CARTRIDGE)
  set(_run ${WORK}/${_name}.cartridge.elf)
  execute_process(COMMAND arm-none-eabi-objcopy -O binary ${_elf} ${WORK}/${_name}.rom
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND arm-none-eabi-objcopy -I binary -O elf32-littlearm -B arm
                          --rename-section .data=.rom,contents,alloc,load,readonly,code
                          ${_name}.rom ${_name}.rom.o
                  WORKING_DIRECTORY ${WORK} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND arm-none-eabi-ld -T ${CARTRIDGE} -o ${_run} ${WORK}/${_name}.rom.o
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

set(_dump ${WORK}/output.bin)
if(DEFINED EMULATOR)
  set(_rom ${WORK}/${_name}.${TARGET})
  get_filename_component(_driver_dir ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env KQC_EMU_KIND=${EMULATOR} KQC_EMU_PROGRAM=${_emulator}
            KQC_EMU_ROM=${_rom} KQC_EMU_ELF=${_elf} KQC_EMU_DUMP=${_dump}
            gdb-multiarch -nx -batch -x ${_driver_dir}/emulator_gdb.py
    TIMEOUT 30 RESULT_VARIABLE _rc OUTPUT_VARIABLE _gdb ERROR_VARIABLE _gdb)
else()
  # qemu-arm waits on a socket of its own for gdb, which waits for the socket to appear.
  set(_socket ${WORK}/gdb.sock)
  execute_process(
    COMMAND ${_qemu} -g ${_socket} ${_run}
    COMMAND gdb-multiarch -nx -batch
            -ex "python import os, time; [time.sleep(0.05) for _ in range(200) if not os.path.exists('${_socket}')]"
            -ex "file ${_elf}" -ex "target remote ${_socket}" -ex "break zvk_halt_loop" -ex "continue"
            -ex "printf \"exit=%d\\n\", *(int *) &zvk_exit_code"
            -ex "set $start = (char *) &zvk_output_buffer"
            -ex "set $end = $start + *(int *) &zvk_output_length"
            -ex "dump binary memory ${_dump} $start $end"
            -ex "kill"
    TIMEOUT 30 RESULT_VARIABLE _rc OUTPUT_VARIABLE _gdb ERROR_VARIABLE _gdb)
endif()
if(NOT _gdb MATCHES "exit=(-?[0-9]+)\n")
  message(FATAL_ERROR "gdb read no exit code:\n${_gdb}")
endif()
set(_exit ${CMAKE_MATCH_1})
file(READ ${_dump} _output)
if(NOT _exit EQUAL EXPECT_EXIT)
  message(FATAL_ERROR "exit code ${_exit}, expected ${EXPECT_EXIT}; output:\n${_output}")
endif()
if(DEFINED EXPECT_OUT_FILE)
  file(READ ${EXPECT_OUT_FILE} _expected)
  if(NOT _output STREQUAL _expected)
    message(FATAL_ERROR "output:\n${_output}\nexpected:\n${_expected}")
  endif()
else()
  string(REPLACE "\\n" "\n" _pattern "${EXPECT_MATCH}")
  if(NOT _output MATCHES "${_pattern}")
    message(FATAL_ERROR "output:\n${_output}\ndoes not match:\n${EXPECT_MATCH}")
  endif()
endif()
