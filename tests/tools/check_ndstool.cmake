# The ndstool stand-in: `-c image -9 arm9.bin` writes the 512-byte header naming the ARM9 binary
# (ROM offset, entry and load address, size, used ROM size, header CRC) followed by the binary,
# for names with blanks; bad arguments and an unreadable binary fail and leave no image.
#   cmake -DNDSTOOL=<ndstool> -DWORK=<scratch dir> -P tests/tools/check_ndstool.cmake
cmake_policy(VERSION 3.24)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY "${WORK}/a dir")
# Seven bytes: the image must not pad them.
file(WRITE "${WORK}/a dir/prog 1.arm9.bin" "ABCDEFG")
set(_image "${WORK}/a dir/prog 1.nds")

function(expect_field offset hex)
  file(READ "${_image}" _bytes OFFSET ${offset} LIMIT 4 HEX)
  if(NOT _bytes STREQUAL hex)
    message(FATAL_ERROR "header word at ${offset}: ${_bytes}, expected ${hex}")
  endif()
endfunction()

execute_process(COMMAND ${NDSTOOL} -c ${_image} -9 "${WORK}/a dir/prog 1.arm9.bin"
                RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "ndstool failed (${_rc}): ${_err}")
endif()
file(SIZE "${_image}" _size)
if(NOT _size EQUAL 519)
  message(FATAL_ERROR "image of ${_size} bytes, expected 512 + 7")
endif()
expect_field(32 "00020000")  # ARM9 ROM offset 0x200
expect_field(36 "00000002")  # entry 0x02000000
expect_field(40 "00000002")  # load address
expect_field(44 "07000000")  # size
expect_field(128 "07020000") # used ROM size
file(READ "${_image}" _tail OFFSET 512)
if(NOT _tail STREQUAL "ABCDEFG")
  message(FATAL_ERROR "the ARM9 binary does not follow the header: ${_tail}")
endif()
# CRC-16 (0xa001 reflected, start 0xffff) of the first 0x15e bytes: title KQCARM, game code
# "####", maker "00" and the words above give 0x20a8.
file(READ "${_image}" _crc OFFSET 350 LIMIT 2 HEX)
if(NOT _crc STREQUAL "a820")
  message(FATAL_ERROR "header CRC ${_crc}, expected a820")
endif()

file(REMOVE "${_image}")
foreach(_args "-c;${_image}" "-c;${_image};-9" "-x" "-c;${_image};-9;${WORK}/missing.bin")
  execute_process(COMMAND ${NDSTOOL} ${_args} RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(_rc EQUAL 0 OR EXISTS "${_image}" OR NOT _err MATCHES "^ndstool: ")
    message(FATAL_ERROR "ndstool ${_args}: exit ${_rc}, message '${_err}'")
  endif()
endforeach()
