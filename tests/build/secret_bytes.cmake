# TALLYVANE_SECRET_BYTES, the capacity of entry 0: a value that is no multiple of 16 from 16 to
# SECRET_MAXIMUM_BYTES (TALLYVANE_SECRET_MAXIMUM_BYTES) stops the configure step; a secret longer
# than the capacity stops the build with file:line, its length and the setting to raise; and a tree built with TALLYVANE_SECRET_BYTES=64 serves a
# 64-byte secret from a jar in a real JVM. That tree's own tests of the table run too: the
# generator, the reveal and its text rule, every bit of the larger entry 0 flipped (tampering),
# the dispatch, the plain-text scans, the key search of the libraries, the secret watch and the
# JVM test library in a JVM, from a jar too; and the cross-build script's model, compiled for 64.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/nested_tree.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../support/echo_prefix.cmake")

foreach(setting TESTS_PREFIX NATIVE_LIBRARY SECRET_MAXIMUM_BYTES)
  if(NOT ${setting})
    message(FATAL_ERROR "secret_bytes.cmake needs -D${setting}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(tree "${WORK}/tree")
set(strings "${WORK}/strings.txt")
# 64 bytes, the whole capacity: no zero byte of padding follows it.
set(secret "sk_live_51NimbusQ8xT2vLr9Kp3Wz7Yh-0123456789abcdefABCDEF+tallyva")
string(LENGTH "${secret}" length)
if(NOT length EQUAL 64)
  message(FATAL_ERROR "the test's secret is ${length} bytes, not 64")
endif()
file(READ "${SOURCE_DIR}/config/strings.txt" demo)
string(REGEX REPLACE "\n0=[^\n]*" "\n0=${secret}" vendor "\n${demo}")
file(WRITE "${strings}" "${vendor}")

# --- Values the setting refuses ----------------------------------------------------------------
math(EXPR over "${SECRET_MAXIMUM_BYTES} + 16")
foreach(value 0 8 24 ${over} sixteen)
  nested_configure("${tree}" result output "-DTALLYVANE_SECRET_BYTES=${value}")
  if(result EQUAL 0)
    message(FATAL_ERROR "TALLYVANE_SECRET_BYTES=${value} was accepted:\n${output}")
  endif()
  expect_in("${output}" "The configure step with TALLYVANE_SECRET_BYTES=${value}" FLAT
    "TALLYVANE_SECRET_BYTES must be a multiple of 16 from 16 to ${SECRET_MAXIMUM_BYTES}")
endforeach()

# --- The default capacity stops the build, naming the line, the length and the setting ---------
nested_configure("${tree}" result output "-DTALLYVANE_STRINGS_FILE=${strings}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Configuring ${tree} failed:\n${output}")
endif()
nested_build("${tree}" tallyvane result output)
if(result EQUAL 0)
  message(FATAL_ERROR "A 64-byte secret was built into a 16-byte entry 0:\n${output}")
endif()
file(STRINGS "${strings}" lines)
list(FIND lines "0=${secret}" index)
math(EXPR line "${index} + 1")
expect_in("${output}" "The build" FLAT
  "${strings}:${line}: entry 0 is 64 bytes long; entry 0 holds at most 16 bytes; raise TALLYVANE_SECRET_BYTES to 64")

# --- A capacity of 64 -----------------------------------------------------------------------------
nested_configure("${tree}" result output "-DTALLYVANE_STRINGS_FILE=${strings}"
  -DTALLYVANE_SECRET_BYTES=64 -DTALLYVANE_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Configuring ${tree} with TALLYVANE_SECRET_BYTES=64 failed:\n${output}")
endif()
set(targets tallyvane tallyvane-gen tallyvane-elf tallyvane_key_search tallyvane_scan_plaintext
  tallyvane_service_java tallyvane_utils_java tallyvane_demo_java
  store_tests store_second_table_tests tallyvane_scan_check_texts tallyvane_store_scan_library
  tallyvane_service_tests key_search_tests
  tallyvane_jvmtest tallyvane_jvmtest_java tallyvane_jvmtest_natives_jar tallyvane_secret_watch
  tallyvane_watched_calls tallyvane_cross_build)
nested_build("${tree}" "${targets}" result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Building ${tree} with TALLYVANE_SECRET_BYTES=64 failed:\n${output}")
endif()

# The checks of the shipped library and its key search are named by the platform's tests column.
string(REPLACE "." "\\." platform_tests "${TESTS_PREFIX}")
execute_process(COMMAND "${CTEST}" --test-dir "${tree}" --output-on-failure -j 3
                        -R "^(store|service|build\\.cross_build|${platform_tests}\\.(key_search|library)|shipped\\.secret_watch|jvm\\.(responses|from_jar\\.(responses|characters|cut)|secret_watch\\..*|rejected_host)$)"
                        -E "store\\.check_plain|_detects?_"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The table's tests fail with TALLYVANE_SECRET_BYTES=64:\n${output}")
endif()
expect_in("${output}" "The tests with TALLYVANE_SECRET_BYTES=64" FLAT
  "service.TamperedTable.EveryFlippedBitOfTheTableIsRefused" "store.no_plaintext.library"
  "store.Cases/GeneratorCommand.Behaves/SecretFillsItsCapacity" "${TESTS_PREFIX}.key_search.library"
  "shipped.secret_watch.fake_jni_accepted" "jvm.secret_watch.accepted" "jvm.from_jar.responses" "build.cross_build")
message(STATUS "TALLYVANE_SECRET_BYTES=64: the table's tests pass")

set(library "${tree}/service/libtallyvane.so")
set(checks
  "the plain-text check|${tree}/tools/tallyvane-gen|check-plain|${strings}|${library}"
  "the key search|${tree}/tools/tallyvane_key_search|--key-file|${tree}/library_key.hex|${library}")
foreach(check IN LISTS checks)
  string(REPLACE "|" ";" command "${check}")
  list(POP_FRONT command what)
  execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} refuses the library with a 64-byte entry 0:\n${output}")
  endif()
endforeach()

# --- The 64-byte secret from a jar, as the release jar carries the library ---------------------
set(stage "${WORK}/jar")
file(MAKE_DIRECTORY "${stage}")
execute_process(COMMAND "${JAR}" --extract --file "${tree}/java/tallyvane-service.jar" util
  WORKING_DIRECTORY "${stage}" RESULT_VARIABLE result ERROR_VARIABLE output)
set(jar "${WORK}/tallyvane-64.jar")
execute_process(COMMAND "${JAVA}" -cp "${tree}/tools/tallyvane-pack.jar" tallyvane.tools.Pack jar "${jar}" 315532802
                        "${stage}|util" "tallyvane/natives/${NATIVE_LIBRARY}=${library}"
  RESULT_VARIABLE result ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "packing ${jar} failed:\n${output}")
endif()
file(MAKE_DIRECTORY "${WORK}/tmp")
execute_process(
  COMMAND "${JAVA}" -Xcheck:jni "-Djava.io.tmpdir=${WORK}/tmp"
          -cp "${jar}:${tree}/java/tallyvane-utils.jar:${tree}/java/tallyvane-demo.jar"
          tallyvane.demo.DemoHost p hello
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
expect_not_in("${output}${errors}" "The JVM's output" "WARNING in native method" "FATAL ERROR")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The jar's demo host exited with ${result}:\n${output}${errors}")
endif()
expect_in("${output}" "The standard output of the jar's demo host"
  "\n${TALLYVANE_ECHO_PREFIX} ${secret}\n" "\n${TALLYVANE_ECHO_PREFIX} ${TALLYVANE_ECHO_PREFIX}hello\n")
message(STATUS "TALLYVANE_SECRET_BYTES=64: the jar serves the 64-byte secret")
