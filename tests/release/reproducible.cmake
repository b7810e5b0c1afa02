# cmake -DSOURCE_DIR=<source tree> -DDIST=<this release's dist/> -DWORK=<folder>
#       -DKEY_FILE=<key file> -DSHARES_FILE=<share randomness file> -DSTRINGS=<strings file>
#       [-DCERTIFICATE=<file>] -DSECRET_BYTES=<n> -DEPOCH=<SOURCE_DATE_EPOCH> [-DJOBS=<n>]
#       -P reproducible.cmake
#
# The release again, from another checkout path into another build folder, with the inputs the
# README says to keep: the key file, the strings file, the certificate, the shares file and
# SOURCE_DATE_EPOCH (in the environment). Its dist/ must be this release's dist/ byte for byte,
# file for file, SHA256SUMS included. Built with the tests off and parallel jobs: the tests
# build nothing that ships.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/copy_checkout.cmake")
foreach(setting SOURCE_DIR DIST WORK KEY_FILE SHARES_FILE STRINGS SECRET_BYTES EPOCH)
  if("${${setting}}" STREQUAL "")
    message(FATAL_ERROR "reproducible.cmake needs -D${setting}=...")
  endif()
endforeach()
if(NOT JOBS)
  set(JOBS 4)
endif()

file(REMOVE_RECURSE "${WORK}")
set(checkout "${WORK}/another-checkout/tallyvane")
set(tree "${WORK}/another-build")
file(MAKE_DIRECTORY "${checkout}")

# The source as it stands, edits included, as another checkout of it.
tallyvane_copy_checkout("${SOURCE_DIR}" "${checkout}")

# run(WHAT command...): in the other checkout, with SOURCE_DATE_EPOCH set as a vendor would.
function(run WHAT)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${EPOCH}" ${ARGN}
    WORKING_DIRECTORY "${checkout}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${WHAT} failed (${result}):\n${output}")
  endif()
endfunction()
set(certificate)
if(CERTIFICATE)
  set(certificate "-DTALLYVANE_HOST_CERTIFICATE=${CERTIFICATE}")
endif()
run("configuring the second release" "${CMAKE_COMMAND}" --preset release -B "${tree}"
  "-DTALLYVANE_LIBRARY_KEY_FILE=${KEY_FILE}" "-DTALLYVANE_SHARES_FILE=${SHARES_FILE}"
  "-DTALLYVANE_STRINGS_FILE=${STRINGS}" ${certificate} "-DTALLYVANE_SECRET_BYTES=${SECRET_BYTES}"
  -DTALLYVANE_BUILD_TESTS=OFF)
run("building the second release" "${CMAKE_COMMAND}" --build "${tree}" --parallel ${JOBS})

# File for file: the same names, the same bytes.
file(GLOB_RECURSE first LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
file(GLOB_RECURSE second LIST_DIRECTORIES false RELATIVE "${tree}/dist" "${tree}/dist/*")
list(SORT first)
list(SORT second)
set(faults "")
if(NOT first STREQUAL second)
  string(APPEND faults "\n  the files differ: [${first}] and [${second}]")
endif()
foreach(file IN LISTS first)
  if(EXISTS "${tree}/dist/${file}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${DIST}/${file}" "${tree}/dist/${file}"
      RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      string(APPEND faults "\n  ${file} differs")
    endif()
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "A release from ${checkout} into ${tree} is not this release's dist/:${faults}")
endif()
file(READ "${DIST}/SHA256SUMS" sums)
message(STATUS "dist/ again, from another checkout and build folder, byte for byte:\n${sums}")
file(REMOVE_RECURSE "${WORK}")
