# tallyvane_table_test(TEST KEY_FILE STRINGS [LAYOUT <random file>] [PRESENT <file>...]
#                      [ABSENT <file>...]): the test TEST, that the table the build machine's
# generator (TALLYVANE_GENERATOR) writes for STRINGS under the key of KEY_FILE, laid out by the
# random file of the key library (TALLYVANE_SHARES_RANDOM), stands in every PRESENT file and in
# no ABSENT one (see shipped/check_table.cmake). Entry 0 is enciphered under the tree's pinned
# certificate, if it pins one, as the tree's own table is.
include_guard(GLOBAL)
set(_tallyvane_table_check "${PROJECT_SOURCE_DIR}/shipped/check_table.cmake")

function(tallyvane_table_test TEST KEY_FILE STRINGS)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "LAYOUT" "PRESENT;ABSENT")
  list(JOIN arg_PRESENT "$<SEMICOLON>" present)
  list(JOIN arg_ABSENT "$<SEMICOLON>" absent)
  add_test(NAME ${TEST}
    COMMAND "${CMAKE_COMMAND}" "-DGENERATOR=${TALLYVANE_GENERATOR}" "-DKEY_FILE=${KEY_FILE}" "-DSTRINGS=${STRINGS}"
            "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/table-check/${TEST}"
            "-DLAYOUT=${arg_LAYOUT}" "-DCERTIFICATE=${TALLYVANE_HOST_CERTIFICATE}" "-DPRESENT=${present}" "-DABSENT=${absent}"
            -P "${_tallyvane_table_check}")
endfunction()
