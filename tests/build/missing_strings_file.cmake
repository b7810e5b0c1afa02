# A strings file that is not there is reported by its setting and its path: at configure time,
# and at build time when it was removed after the configure step; a folder in its place, and a
# file whose lines end in CR alone, are named as such, with what to do.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/nested_tree.cmake")

set(tree "${WORK}/tree")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/strings")

set(absent "${WORK}/strings/never-there.txt")
nested_configure("${tree}" result output "-DTALLYVANE_STRINGS_FILE=${absent}")
if(result EQUAL 0)
  message(FATAL_ERROR "Configuring with a strings file that does not exist passed:\n${output}")
endif()
expect_in("${output}" "The configure step" FLAT
  "TALLYVANE_STRINGS_FILE names a strings file that does not exist: ${absent}")

set(strings "${WORK}/strings/removed.txt")
write_strings_file("${strings}" "missing-file-Q4z")
nested_configure("${tree}" result output "-DTALLYVANE_STRINGS_FILE=${strings}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Configuring ${tree} failed:\n${output}")
endif()
file(REMOVE "${strings}")
nested_build("${tree}" tallyvane result output)
if(result EQUAL 0)
  message(FATAL_ERROR "Building with the strings file removed passed:\n${output}")
endif()
expect_in("${output}" "The build" FLAT
  "TALLYVANE_STRINGS_FILE names a strings file that does not exist (any more): ${strings}")
expect_not_in("${output}" "The build" FLAT "No rule to make target")

# A folder in its place, at build time and at configure time.
file(MAKE_DIRECTORY "${strings}")
nested_build("${tree}" tallyvane result output)
if(result EQUAL 0)
  message(FATAL_ERROR "Building with a folder as the strings file passed:\n${output}")
endif()
expect_in("${output}" "The build with a folder as the strings file" FLAT
  "TALLYVANE_STRINGS_FILE names a folder, not a strings file: ${strings}"
  "Set TALLYVANE_STRINGS_FILE to the strings file itself")
nested_configure("${WORK}/folder-tree" result output "-DTALLYVANE_STRINGS_FILE=${strings}")
if(result EQUAL 0)
  message(FATAL_ERROR "Configuring with a folder as the strings file passed:\n${output}")
endif()
expect_in("${output}" "The configure step with a folder as the strings file" FLAT
  "TALLYVANE_STRINGS_FILE names a folder, not a strings file: ${strings}")
file(REMOVE_RECURSE "${strings}")

# Lines ended by CR alone, as classic Mac OS editors save them.
write_strings_file("${strings}" "missing-file-Q4z")
file(READ "${strings}" text)
string(REPLACE "\n" "\r" text "${text}")
file(WRITE "${strings}" "${text}")
nested_build("${tree}" tallyvane result output)
if(result EQUAL 0)
  message(FATAL_ERROR "Building with CR-only line ends passed:\n${output}")
endif()
expect_in("${output}" "The build with CR-only line ends" FLAT
  "${strings}:1: its lines end in a carriage return (CR) alone, so the whole file would read as one line: "
  "save it with LF (or CRLF) line ends")
expect_not_in("${output}" "The build with CR-only line ends" FLAT "raise TALLYVANE_SECRET_BYTES")
