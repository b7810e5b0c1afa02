# A key file that cannot serve is reported by the project, naming the file, what is wrong and
# what to do: one that begins with a byte order mark, one removed after the configure step (never
# the build tool's own "No rule to make target"), and a folder given as the key file.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/nested_tree.cmake")

set(tree "${WORK}/tree")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/keys")
set(key "${WORK}/keys/vendor.hex")
file(TOUCH "${key}")
file(CHMOD "${key}" PERMISSIONS OWNER_READ OWNER_WRITE)

# As an editor saves "UTF-8 with BOM": the mark, then the 32 digits.
string(ASCII 239 187 191 mark)
file(WRITE "${key}" "${mark}4f1c0a9d3b7e62f85a0c1d2e3f405162\n")
nested_configure("${tree}" result output "-DTALLYVANE_LIBRARY_KEY_FILE=${key}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Configuring ${tree} failed:\n${output}")
endif()
nested_build("${tree}" tallyvane result output)
if(result EQUAL 0)
  message(FATAL_ERROR "A key file with a byte order mark was built with:\n${output}")
endif()
expect_in("${output}" "The build with a byte order mark" FLAT
  "the key file ${key} begins with a byte order mark (EF BB BF, UTF-8): save it as plain ASCII, without one")
expect_not_in("${output}" "The build with a byte order mark" FLAT "holds 35 characters")

# Removed after the configure step.
file(WRITE "${key}" "4f1c0a9d3b7e62f85a0c1d2e3f405162\n")
nested_build("${tree}" tallyvane result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Building ${tree} with its key file mended failed:\n${output}")
endif()
file(REMOVE "${key}")
nested_build("${tree}" tallyvane result output)
if(result EQUAL 0)
  message(FATAL_ERROR "Building with the key file removed passed:\n${output}")
endif()
expect_in("${output}" "The build with the key file removed" FLAT
  "the key file ${key} does not exist (any more): restore it, or configure again with TALLYVANE_LIBRARY_KEY_FILE")
expect_not_in("${output}" "The build with the key file removed" FLAT "No rule to make target")

# A folder for the key file.
nested_configure("${WORK}/folder-tree" result output "-DTALLYVANE_LIBRARY_KEY_FILE=${WORK}/keys")
if(result EQUAL 0)
  message(FATAL_ERROR "Configuring with a folder as the key file passed:\n${output}")
endif()
expect_in("${output}" "The configure step with a folder as the key file" FLAT
  "TALLYVANE_LIBRARY_KEY_FILE names a folder, not a key file: ${WORK}/keys")
