# cmake -DLIBRARY=<built library> -DOUTPUT=<file to ship> -DINSPECT=<tallyvane-elf>
#       -DPLATFORM=<its row of platform/platforms.txt> [-DPLATFORMS=<platform/platforms.txt>]
#       -DCHECKS=<shipped/checks.txt> -DSCANNER=<tallyvane_scan_plaintext>
#       -DSTRINGS=<strings file> [-DKEY_SEARCH=<tallyvane_key_search> -DKEY_FILE=<key file>]
#       -P stage_library.cmake
#
# Makes OUTPUT from a copy of LIBRARY, kept only when the copy passes what every build's tests
# check: a file of the OS and processor of PLATFORM's row, the checks CHECKS lists for that
# platform, no text of the strings file and no form of the key. A failed check leaves no OUTPUT
# behind and fails the build.
cmake_minimum_required(VERSION 3.25)
if(NOT PLATFORMS)
  get_filename_component(PLATFORMS "${CMAKE_CURRENT_LIST_DIR}/../platform/platforms.txt" ABSOLUTE)
endif()
foreach(setting LIBRARY OUTPUT INSPECT PLATFORM CHECKS SCANNER STRINGS)
  if(NOT ${setting})
    message(FATAL_ERROR "stage_library.cmake needs -D${setting}=...")
  endif()
endforeach()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
set(candidate "${OUTPUT}.candidate")
file(REMOVE "${OUTPUT}" "${candidate}")
file(COPY_FILE "${LIBRARY}" "${candidate}")

set(checks "${INSPECT}|check|${candidate}|--platform|${PLATFORM}|--platforms|${PLATFORMS}|--checks|${CHECKS}" "${SCANNER}|${STRINGS}|${candidate}")
if(KEY_SEARCH)
  list(APPEND checks "${KEY_SEARCH}|--key-file|${KEY_FILE}|${candidate}")
endif()
set(failures "")
foreach(check IN LISTS checks)
  string(REPLACE "|" ";" command "${check}")
  execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(APPEND failures "\n${output}")
  endif()
endforeach()

if(failures)
  file(REMOVE "${candidate}")
  message(FATAL_ERROR "${LIBRARY} is not fit to ship:${failures}")
endif()
file(RENAME "${candidate}" "${OUTPUT}")
message(STATUS "${OUTPUT}: a library of ${PLATFORM}, passes ${CHECKS}, no plaintext, no key")
