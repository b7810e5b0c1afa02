# cmake -DREADELF=<readelf> -DLIBRARY=<file> -DCHECK=machine -DMACHINE=<readelf's name> -P check_elf.cmake
# cmake -DREADELF=<readelf> -DLIBRARY=<file> -DCHECK=needed -P check_elf.cmake
# cmake -DREADELF=<readelf> -DLIBRARY=<file> -DCHECK=glibc -DGLIBC=<version> -P check_elf.cmake
#
# machine: fails unless the ELF header names MACHINE (AArch64): a toolchain that fell back to
#   the build machine's compiler builds a library that an ARM JVM refuses with "wrong ELF class"
#   or "cannot open shared object file".
# needed: fails unless every library the dynamic section needs is one of glibc's own. The
#   compiler's runtime (libstdc++.so.6, libgcc_s.so.1) is linked in: an ARM machine's may be
#   older than the cross compiler's, and the JVM would refuse the library ("version
#   `GLIBCXX_3.4.30' not found").
# glibc: fails when the library asks for a glibc symbol version newer than GLIBC, the oldest
#   glibc the README promises it loads on.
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

elseif(CHECK STREQUAL "needed")
  read_elf(-d)
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${output}")
  set(needed)
  set(problems "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^.*\\[(.+)\\]$" "\\1" name "${entry}")
    list(APPEND needed "${name}")
    if(NOT name MATCHES "^(libc\\.so\\.6|libm\\.so\\.6|libpthread\\.so\\.0|libdl\\.so\\.2|librt\\.so\\.1|ld-linux-[^/]+\\.so\\.[0-9]+)$")
      string(APPEND problems "\n  ${LIBRARY} needs ${name}, which is not part of glibc")
    endif()
  endforeach()
  # Every library that calls into the C library needs libc.so.6: without it the section was not read.
  if(NOT "libc.so.6" IN_LIST needed)
    string(APPEND problems "\n  no NEEDED libc.so.6 found in the output of ${READELF} -d")
  endif()
  if(problems)
    message(FATAL_ERROR "Needed [${needed}]:${problems}")
  endif()
  message(STATUS "${LIBRARY} needs only glibc: ${needed}")

elseif(CHECK STREQUAL "glibc")
  read_elf(-V)
  string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" names "${output}")
  set(newest "")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "^Name: GLIBC_" "" version "${name}")
    if(newest STREQUAL "" OR version VERSION_GREATER newest)
      set(newest "${version}")
    endif()
  endforeach()
  if(newest STREQUAL "")
    message(FATAL_ERROR "No glibc symbol versions in the output of ${READELF} -V ${LIBRARY}")
  endif()
  if(newest VERSION_GREATER GLIBC)
    message(FATAL_ERROR "${LIBRARY} needs glibc ${newest}, newer than ${GLIBC}")
  endif()
  message(STATUS "${LIBRARY} needs glibc ${newest} (at most ${GLIBC})")

else()
  message(FATAL_ERROR "check_elf.cmake: CHECK must be machine, needed or glibc, not ${CHECK}")
endif()
