# cmake -DREADELF=<readelf> -DLIBRARY=<file> -DCHECK=machine -DMACHINE=<readelf's name> -P check_elf.cmake
#
# machine: fails unless the ELF header names MACHINE (AArch64): a toolchain that fell back to
#   the build machine's compiler builds a library that an ARM JVM refuses with "wrong ELF class"
#   or "cannot open shared object file".
cmake_minimum_required(VERSION 3.25)
foreach(setting READELF LIBRARY CHECK)
  if(NOT ${setting})
    message(FATAL_ERROR "check_elf.cmake needs -D${setting}=...")
  endif()
endforeach()

# output = what READELF OPTION prints for LIBRARY; stops the check when readelf fails.
function(read_elf OPTION)
  execute_process(COMMAND "${READELF}" ${OPTION} "${LIBRARY}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${READELF} ${OPTION} ${LIBRARY} failed: ${errors}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

if(CHECK STREQUAL "machine")
  read_elf(-h)
  if(NOT output MATCHES "\n[ \t]*Machine:[ \t]*([^\n]*)")
    message(FATAL_ERROR "No machine in the ELF header of ${LIBRARY}:\n${output}")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" machine)
  if(NOT machine STREQUAL MACHINE)
    message(FATAL_ERROR "${LIBRARY} is built for ${machine}, not ${MACHINE}")
  endif()
  message(STATUS "${LIBRARY} is built for ${machine}")

else()
  message(FATAL_ERROR "check_elf.cmake: CHECK must be machine, not ${CHECK}")
endif()
