# The C library probe (libc_probe.c): a C program that loads a shipped Linux library on the C
# library of another system and drives it through a JNI table of its own. One source for every
# C library it runs on: glibc 2.17 (tests/aarch64), musl on x86-64 and aarch64 (tests/release).
#
# tallyvane_libc_probe(TARGET OUTPUT COMPILER [FLAG...]): builds OUTPUT from libc_probe.c with
#   COMPILER and FLAGS (a compiler of its own, past the tree's toolchain), in every build.
# tallyvane_libc_probe_tests(PREFIX LIBC PROBE LIBRARY [LAUNCHER <command>...]): the test
#   PREFIX.<scenario> for each scenario of the tree's strings file, PROBE run on LIBC (glibc or
#   musl) through LAUNCHER, skipped on exit status 77 (qemu-run.sh without qemu).
# tallyvane_libc_probe_skipped(PREFIX WHY): the same tests, each reporting WHY and skipped.
include_guard(GLOBAL)
set(_tallyvane_libc_probe_source "${CMAKE_CURRENT_LIST_DIR}/libc_probe.c")

# With a pin the fake JNI table cannot show signed code, so no host is accepted; the refusals
# and the 8.1 and 8.2 lines still show the library loads and serves.
set(TALLYVANE_LIBC_PROBE_SCENARIOS accepted refused utils_missing log_missing)
if(TALLYVANE_HOST_CERTIFICATE)
  list(REMOVE_ITEM TALLYVANE_LIBC_PROBE_SCENARIOS accepted)
endif()

function(tallyvane_libc_probe TARGET OUTPUT COMPILER)
  add_custom_command(OUTPUT "${OUTPUT}"
    COMMAND "${COMPILER}" ${ARGN} -std=c99 -O1 -Wall -Wextra
            "-I$<JOIN:$<TARGET_PROPERTY:tallyvane_jni,INTERFACE_INCLUDE_DIRECTORIES>,;-I>"
            -o "${OUTPUT}" "${_tallyvane_libc_probe_source}" -ldl
    DEPENDS "${_tallyvane_libc_probe_source}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/echo_texts.h"
    COMMENT "Building ${OUTPUT} with ${COMPILER}"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${TARGET} ALL DEPENDS "${OUTPUT}")
endfunction()

function(tallyvane_libc_probe_tests PREFIX LIBC PROBE LIBRARY)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "LAUNCHER")
  foreach(scenario IN LISTS TALLYVANE_LIBC_PROBE_SCENARIOS)
    add_test(NAME ${PREFIX}.${scenario}
      COMMAND ${arg_LAUNCHER} "${PROBE}" ${LIBC} "${LIBRARY}" "${TALLYVANE_STRINGS_FILE}" ${scenario})
    set_tests_properties(${PREFIX}.${scenario} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
endfunction()

function(tallyvane_libc_probe_skipped PREFIX WHY)
  foreach(scenario IN LISTS TALLYVANE_LIBC_PROBE_SCENARIOS)
    add_test(NAME ${PREFIX}.${scenario} COMMAND sh -c "echo '${WHY}: skipped'; exit 77")
    set_tests_properties(${PREFIX}.${scenario} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
endfunction()
