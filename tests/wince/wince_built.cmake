# Ends the including script, saying so, when the Windows CE library or its assembler stand-in is
# not built beside KQCARM (a return() in a macro leaves the script that calls it).
macro(kqc_return_unless_wince_built)
  get_filename_component(_kqc_dir ${KQCARM} DIRECTORY)
  foreach(_needed units/arm-wince/system.kqu arm-wince-pe-as)
    if(NOT EXISTS ${_kqc_dir}/${_needed})
      message(STATUS "skipped: ${_kqc_dir}/${_needed} is not built")
      return()
    endif()
  endforeach()
endmacro()
