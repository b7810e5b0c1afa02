# The README's vendor steps, as typed: a key file made with openssl, `cmake --preset release`
# with it and a strings file of the vendor's own, then `cmake --build`, once serially (-j1) and
# once with the key given as -DTALLYVANE_LIBRARY_KEY and a parallel build. Then the key search
# over everything the builds leave: both build trees whole, the verbose log of a rebuild after
# the strings file was touched, `ctest -V` output with LastTest.log, and an install prefix.
# Only the owner-only key files may hold the key; nothing else, shipped libraries included, may
# hold it in a form the sweep looks for.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/nested_tree.cmake")

find_program(openssl openssl)
find_program(mingw x86_64-w64-mingw32-g++-posix)
find_program(aarch64 aarch64-linux-gnu-g++)
if(NOT openssl OR NOT mingw OR NOT aarch64)
  message("SKIPPED: a release needs openssl, mingw-w64 and the aarch64 cross compiler")
  return()
endif()

if(NOT LIBRARIES)
  message(FATAL_ERROR "vendor_release.cmake needs -DLIBRARIES=<each platform's file under dist/>")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(key_file "${WORK}/key.hex")
set(strings "${WORK}/strings.txt")
file(READ "${SOURCE_DIR}/config/strings.txt" demo)
string(REGEX REPLACE "\n0=[^\n]*" "\n0=vendor-Qz8Wd3" vendor "\n${demo}")
file(WRITE "${strings}" "${vendor}")

# run(WHAT LOG command...): runs the command in the source tree (where the presets are); the
# output goes to LOG as well, for the sweep.
function(run WHAT LOG)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(WRITE "${WORK}/logs/${LOG}" "${output}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${WHAT} failed (${result}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# dist_complete(TREE): the jar, the loose library of each platform (LIBRARIES) and SHA256SUMS
# are there.
function(dist_complete TREE)
  file(GLOB jar "${TREE}/dist/tallyvane-*.jar")
  foreach(file "${jar}" ${LIBRARIES} SHA256SUMS)
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${TREE}/dist/${file}")
    endif()
    if(NOT EXISTS "${file}" OR "${file}" STREQUAL "")
      message(FATAL_ERROR "${TREE}/dist/ lacks ${file}")
    endif()
  endforeach()
endfunction()

# --- The key as a file, a serial build -------------------------------------------------------
run("openssl" openssl.log sh -c "openssl rand -hex 16 > '${key_file}' && chmod 600 '${key_file}'")
set(file_tree "${WORK}/from-file")
run("configure with the key file" configure-file.log "${CMAKE_COMMAND}" --preset release -B "${file_tree}"
    "-DTALLYVANE_LIBRARY_KEY_FILE=${key_file}" "-DTALLYVANE_STRINGS_FILE=${strings}"
    -DTALLYVANE_BUILD_TESTS=OFF)
run("a serial build" build-serial.log "${CMAKE_COMMAND}" --build "${file_tree}" -j1)
dist_complete("${file_tree}")
file(TOUCH "${strings}")
run("a verbose rebuild after the strings file was touched" build-verbose.log
    "${CMAKE_COMMAND}" --build "${file_tree}" --verbose)
expect_in("${output}" "the verbose rebuild" "Bringing the string table tallyvane_string_table up to date")
run("install" install.log "${CMAKE_COMMAND}" --install "${file_tree}" --prefix "${WORK}/prefix" --strip)

# --- The key given with -D, a parallel build, the tests --------------------------------------
string(RANDOM LENGTH 32 ALPHABET 0123456789abcdef given_key)
set(d_tree "${WORK}/from-setting")
run("configure with -DTALLYVANE_LIBRARY_KEY" configure-setting.log "${CMAKE_COMMAND}" --preset release
    -B "${d_tree}" "-DTALLYVANE_LIBRARY_KEY=${given_key}" "-DTALLYVANE_STRINGS_FILE=${strings}")
expect_in("${output}" "the configure step" "TALLYVANE_LIBRARY_KEY: moved into ${d_tree}/library_key.hex")
file(READ "${d_tree}/library_key.hex" kept)
if(NOT kept STREQUAL given_key)
  message(FATAL_ERROR "${d_tree}/library_key.hex does not hold the key given")
endif()
run("a parallel build" build-parallel.log "${CMAKE_COMMAND}" --build "${d_tree}" -j 4)
dist_complete("${d_tree}")
run("ctest -V" ctest-verbose.log "${CMAKE_CTEST_COMMAND}" --test-dir "${d_tree}" -V -R "^release\\.(dist|version|musl)")

# --- Nothing holds either key but its key files -------------------------------------------------
foreach(which "${key_file}" "${d_tree}/library_key.hex")
  execute_process(COMMAND "${SWEEP}" --key-file "${which}" "${file_tree}" "${d_tree}" "${WORK}/logs"
                          "${WORK}/prefix"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The key of ${which} stands where it must not:\n${output}")
  endif()
  message(STATUS "${output}")
endforeach()
