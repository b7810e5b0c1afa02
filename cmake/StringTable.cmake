# The strings-file settings and the step that enciphers a strings file into a table's source
# (`tallyvane-gen table`). It runs on every build, since timestamps cannot tell that a strings
# file was replaced by an older one (`cp -p`, a checkout); an identical table recompiles nothing.
# A strings file removed since the configure step is reported by the setting that names it.
include_guard(GLOBAL)
set(TALLYVANE_STRINGS_FILE "${PROJECT_SOURCE_DIR}/config/strings.txt" CACHE FILEPATH
    "The strings file whose eight texts the library embeds, enciphered (default: the demo file)")
# The most entry 0 may hold: secretMaximumBytes of store/string_table.h, which checks that the two agree.
set(TALLYVANE_SECRET_MAXIMUM_BYTES 512)
set(TALLYVANE_SECRET_BYTES 16 CACHE STRING
    "The capacity of entry 0, the held secret, in bytes: a multiple of 16 from 16 to ${TALLYVANE_SECRET_MAXIMUM_BYTES} (16 keeps the table of earlier releases)")
set(TALLYVANE_HOST_CERTIFICATE "" CACHE FILEPATH
    "The vendor's code-signing certificate (DER or PEM, as keytool -exportcert writes it): the host check then serves only code signed with it (empty: no pin)")
set(_tallyvane_rest 1)
if(TALLYVANE_SECRET_BYTES MATCHES "^[0-9]+$")
  math(EXPR _tallyvane_rest "${TALLYVANE_SECRET_BYTES} % 16")
endif()
if(NOT _tallyvane_rest EQUAL 0 OR TALLYVANE_SECRET_BYTES LESS 16
   OR TALLYVANE_SECRET_BYTES GREATER TALLYVANE_SECRET_MAXIMUM_BYTES)
  message(FATAL_ERROR "TALLYVANE_SECRET_BYTES must be a multiple of 16 from 16 to ${TALLYVANE_SECRET_MAXIMUM_BYTES}; it is \"${TALLYVANE_SECRET_BYTES}\".")
endif()
# Every program of the build compiles with it: the table's lengths (store/string_table.h).
add_compile_definitions(TALLYVANE_SECRET_BYTES=${TALLYVANE_SECRET_BYTES}
                        TALLYVANE_SECRET_MAXIMUM_BYTES=${TALLYVANE_SECRET_MAXIMUM_BYTES})

# tallyvane_string_table(NAME STRINGS_FILE <file> KEY <key library> [SETTING <variable>]
#                        [CERTIFICATE <file>] [DEPENDS <target>...])
# An object library NAME: the table of the strings file under the key library's key file, laid
# out by its random bytes; link it next to tallyvane_core and that key library. SETTING names the
# strings file's cache variable in messages; CERTIFICATE pins the signer (its digest goes beside
# the table, read and judged by the generator); DEPENDS names targets that make it.
function(tallyvane_string_table NAME)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "STRINGS_FILE;KEY;SETTING;CERTIFICATE" "DEPENDS")
  get_filename_component(strings "${arg_STRINGS_FILE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(named_by "STRINGS_FILE of tallyvane_string_table(${NAME})")
  if(arg_SETTING)
    set(named_by "${arg_SETTING}")
  endif()
  if(IS_DIRECTORY "${strings}")
    message(FATAL_ERROR "${named_by} names a folder, not a strings file: ${strings}\n"
                        "Set ${named_by} to the strings file itself.")
  endif()
  if(NOT EXISTS "${strings}")
    message(FATAL_ERROR "${named_by} names a strings file that does not exist: ${strings}\n"
                        "Set ${named_by} to the strings file to embed.")
  endif()
  get_target_property(key_file ${arg_KEY} TALLYVANE_KEY_FILE)
  get_target_property(random ${arg_KEY} TALLYVANE_SHARES_RANDOM)
  set(certificate)
  if(arg_CERTIFICATE)
    get_filename_component(file "${arg_CERTIFICATE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(certificate --certificate "${file}")
  endif()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/generated/${NAME}.cpp")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/generated")
  # copy_if_different keeps the source's time when nothing changed; as a byproduct Ninja sees that too.
  add_custom_target(${NAME}_generate
    COMMAND ${TALLYVANE_GENERATOR} --key-file "${key_file}" table "${strings}" "${source}.new" ${certificate} --layout "${random}"
            --named-by "${named_by}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${source}.new" "${source}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${source}.new"
    BYPRODUCTS "${source}" COMMENT "Bringing the string table ${NAME} up to date with ${arg_STRINGS_FILE}" VERBATIM)
  add_dependencies(${NAME}_generate ${arg_KEY} ${arg_DEPENDS})
  add_library(${NAME} OBJECT "${source}")
  add_dependencies(${NAME} ${NAME}_generate)
  target_include_directories(${NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
  # Where the source is, for whoever checks what the table holds.
  set_target_properties(${NAME} PROPERTIES TALLYVANE_TABLE_SOURCE "${source}")
endfunction()
