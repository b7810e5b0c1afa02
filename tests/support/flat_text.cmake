# What the tests that read a tool's words share: CMake wraps and indents the messages of
# message(FATAL_ERROR|WARNING|SEND_ERROR) at a line length, so where a line breaks depends on the
# paths in it (the checkout's, the build folder's). Text is compared with its lines joined and
# every run of white space made one space, whatever the tool and wherever the checkout lies.

# tallyvane_flat(VAR TEXT): TEXT with each run of white space one space.
function(tallyvane_flat VAR TEXT)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${TEXT}")
  set(${VAR} "${flat}" PARENT_SCOPE)
endfunction()

# tallyvane_flat_test(NAME [SKIP <regex>] EXPECT <regex> COMMAND <program> <argument>...): a test
# that passes when the command's output, flattened, matches EXPECT (its exit status is not
# judged, as with PASS_REGULAR_EXPRESSION); skipped where it matches SKIP (run_flat.cmake).
function(tallyvane_flat_test NAME)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPECT;SKIP" "COMMAND")
  list(JOIN arg_COMMAND "$<SEMICOLON>" command)
  add_test(NAME ${NAME} COMMAND "${CMAKE_COMMAND}" "-DRUN=${command}" "-DEXPECT=${arg_EXPECT}" "-DSKIP=${arg_SKIP}"
    -P "${_tallyvane_flat_text_dir}/run_flat.cmake")
  set_tests_properties(${NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "run_flat.cmake: skipped")
endfunction()
set(_tallyvane_flat_text_dir "${CMAKE_CURRENT_LIST_DIR}")
