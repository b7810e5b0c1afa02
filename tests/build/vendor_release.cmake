# The README's vendor steps, as written. First its quick start, block by block, in a copy of the
# checkout (its commands write build/release where they run) with a home folder of its own: a
# key file, the strings template with the README's entries and a secret of this test's own, a
# signing key, the release built with the preset's parallelism overridden to one job (a serial
# build), the README's application, the jarsigner loop, and `java -jar` with no options, which
# must print the digest of that secret. Then a release with the key given as
# -DTALLYVANE_LIBRARY_KEY and a parallel build. Then the key search over everything the builds
# leave: both build trees whole, the verbose log of a rebuild after the strings file was
# touched, `ctest -V` output with LastTest.log, an install prefix and the signed application.
# Only the owner-only key files may hold the key; nothing else, shipped libraries included, may
# hold it in a form the sweep looks for.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/copy_checkout.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/nested_tree.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../support/doc_blocks.cmake")

find_program(openssl openssl)
find_program(mingw x86_64-w64-mingw32-g++-posix)
find_program(aarch64 aarch64-linux-gnu-g++)
find_program(bash bash)
if(NOT openssl OR NOT mingw OR NOT aarch64 OR NOT bash)
  message("SKIPPED: a release needs openssl, mingw-w64 and the aarch64 cross compiler; the quick start bash")
  return()
endif()

if(NOT LIBRARIES OR NOT JDK_BIN)
  message(FATAL_ERROR "vendor_release.cmake needs -DLIBRARIES=<each platform's file under dist/> -DJDK_BIN=<the JDK's bin folder>")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# The demo strings with a secret of a vendor's, for the release given its key with -D.
set(demo_strings "${WORK}/strings.txt")
file(READ "${SOURCE_DIR}/config/strings.txt" demo)
string(REGEX REPLACE "\n0=[^\n]*" "\n0=vendor-Qz8Wd3" vendor "\n${demo}")
file(WRITE "${demo_strings}" "${vendor}")

# run(WHAT LOG command... [DIR <folder>]): runs the command in the source tree (where the
# presets are) or in DIR; the output goes to LOG as well, for the sweep.
function(run WHAT LOG)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DIR" "")
  if(NOT arg_DIR)
    set(arg_DIR "${SOURCE_DIR}")
  endif()
  execute_process(COMMAND ${arg_UNPARSED_ARGUMENTS} WORKING_DIRECTORY "${arg_DIR}"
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

# --- The README's quick start, a serial build ----------------------------------------------
# The source as it stands, edits included, as another checkout of it.
set(checkout "${WORK}/checkout/tallyvane")
set(home "${WORK}/home")
file(MAKE_DIRECTORY "${checkout}" "${home}")
tallyvane_copy_checkout("${SOURCE_DIR}" "${checkout}")

# A secret of the test's own, longer than the default room of 16 bytes and than the README's
# example, so that nothing passes for being the README's text.
string(RANDOM LENGTH 33 ALPHABET "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789_" secret)
string(SHA256 secret_digest "${secret}")
get_filename_component(cmake_bin "${CMAKE_COMMAND}" DIRECTORY)
set(shell_environment "HOME=${home}" "PATH=${JDK_BIN}:${cmake_bin}:$ENV{PATH}" CMAKE_BUILD_PARALLEL_LEVEL=1)
# expect_secret(OUTPUT WHICH): the launch printed the secret's digest, and neither the secret,
# a refusal nor a JVM warning.
function(expect_secret OUTPUT WHICH)
  expect_in("${OUTPUT}" "On ${WHICH}, the quick start's application" "secret sha256: ${secret_digest}")
  expect_not_in("${OUTPUT}" "On ${WHICH}, the quick start's launch" NAMED "the secret itself" "${secret}")
  expect_not_in("${OUTPUT}" "On ${WHICH}, the quick start's launch" "WARNING" "call failure")
endfunction()
doc_blocks("${checkout}/README.md" quickstart)
set(launched FALSE)
set(strings "")
foreach(i RANGE 1 ${DOC_COUNT})
  set(kind "${DOC_${i}_KIND}")
  set(text "${DOC_${i}_TEXT}")
  doc_path(path "${DOC_${i}_PATH}" "${home}")
  if(kind STREQUAL "file")
    file(WRITE "${path}" "${text}")
  elseif(kind STREQUAL "edit")
    doc_edit("${path}" "${text}" ENTRY0 "${secret}")
    set(strings "${path}")
  elseif(kind MATCHES "^(run|launch)$")
    set(script "${WORK}/quickstart/block-${i}.sh")
    file(WRITE "${script}" "${text}")
    string(TIMESTAMP started "%s")
    run("quick-start block ${i} (${script})" quickstart-${i}.log
      "${CMAKE_COMMAND}" -E env ${shell_environment} "${bash}" -euo pipefail "${script}" DIR "${checkout}")
    string(TIMESTAMP finished "%s")
    math(EXPR took "${finished} - ${started}")
    message(STATUS "quick-start block ${i} (${kind}): ${took} s")
    if(kind STREQUAL "launch")
      set(launched TRUE)
      expect_secret("${output}" "the build's JDK")
      # The same launch on JDK 25, which warns where native access is not enabled.
      if(EXISTS "${JDK25_BIN}/java")
        set(jdk25_environment "HOME=${home}" "PATH=${JDK25_BIN}:${cmake_bin}:$ENV{PATH}")
        run("quick-start block ${i} on JDK 25" quickstart-${i}-jdk25.log
          "${CMAKE_COMMAND}" -E env ${jdk25_environment} "${bash}" -euo pipefail "${script}" DIR "${checkout}")
        expect_secret("${output}" "JDK 25")
      else()
        message(STATUS "no JDK 25 at ${JDK25_BIN}: the quick start's launch runs on the build's JDK alone")
      endif()
    endif()
  else()
    message(FATAL_ERROR "The README's quick-start block ${i} is of a kind no vendor step is: ${kind}")
  endif()
endforeach()
if(NOT launched OR strings STREQUAL "")
  message(FATAL_ERROR "The README's quick start edits no strings file or launches nothing")
endif()
set(file_tree "${checkout}/build/release")
file(STRINGS "${file_tree}/CMakeCache.txt" key_file REGEX "^TALLYVANE_LIBRARY_KEY_FILE:")
string(REGEX REPLACE "^[^=]*=" "" key_file "${key_file}")
dist_complete("${file_tree}")
file(TOUCH "${strings}")
run("a verbose rebuild after the strings file was touched" build-verbose.log
    "${CMAKE_COMMAND}" --build "${file_tree}" --verbose)
expect_in("${output}" "the verbose rebuild" FLAT "Bringing the string table tallyvane_string_table up to date")
run("install" install.log "${CMAKE_COMMAND}" --install "${file_tree}" --prefix "${WORK}/prefix" --strip)

# --- The key given with -D, a parallel build, the tests --------------------------------------
string(RANDOM LENGTH 32 ALPHABET 0123456789abcdef given_key)
set(d_tree "${WORK}/from-setting")
run("configure with -DTALLYVANE_LIBRARY_KEY" configure-setting.log "${CMAKE_COMMAND}" --preset release
    -B "${d_tree}" "-DTALLYVANE_LIBRARY_KEY=${given_key}" "-DTALLYVANE_STRINGS_FILE=${demo_strings}")
expect_in("${output}" "the configure step" FLAT "TALLYVANE_LIBRARY_KEY: moved into ${d_tree}/library_key.hex")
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
                          "${WORK}/prefix" "${home}/acme-app"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The key of ${which} stands where it must not:\n${output}")
  endif()
  message(STATUS "${output}")
endforeach()
