# The enciphered string table: the strings-file setting, the generator command and the build
# step that turns the strings file into the table's source.
#
# The table's source is written at build time by `tallyvane-gen table`, which enciphers the
# eight texts under the key the generator was built with. The step runs again when the strings
# file, the generator (and with it the key) or the setting changes; the source is replaced only
# when its content differs, so a regenerated but identical table recompiles nothing.

set(TALLYVANE_STRINGS_FILE "${PROJECT_SOURCE_DIR}/config/strings.txt" CACHE FILEPATH
    "The strings file whose eight texts the library embeds, enciphered (default: the demo file)")
set(TALLYVANE_TABLE_GENERATOR "" CACHE STRING
    "Command that writes the library's table (empty: the tallyvane-gen built here). A cross build sets a generator that runs on the build machine and was built with the same key.")
mark_as_advanced(TALLYVANE_TABLE_GENERATOR)

# tallyvane_add_generator(NAME KEY_LIBRARY): the generator command as executable NAME, built
# with the key of the object library KEY_LIBRARY (see tallyvane_key_library).
function(tallyvane_add_generator NAME KEY_LIBRARY)
  add_executable(${NAME} "${PROJECT_SOURCE_DIR}/tools/tallyvane_gen.cpp")
  target_link_libraries(${NAME} PRIVATE tallyvane_core ${KEY_LIBRARY})
endfunction()

# tallyvane_string_table(NAME STRINGS_FILE <file> GENERATOR <target-or-command...> [DEPENDS ...])
#
# An object library NAME whose one source is the table that GENERATOR writes from the strings
# file; link it next to tallyvane_core and a key library of the same key. GENERATOR is an
# executable target of this project, or a command (a path, possibly with arguments before it,
# such as an emulator) for a generator that runs on the build machine; a target must already
# exist when this is called. DEPENDS adds what the command needs built first (for example the
# target that builds a command given as a path).
function(tallyvane_string_table NAME)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "STRINGS_FILE" "GENERATOR;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_STRINGS_FILE OR NOT arg_GENERATOR)
    message(FATAL_ERROR
      "tallyvane_string_table(${NAME} STRINGS_FILE <file> GENERATOR <target-or-command> [DEPENDS ...])")
  endif()
  get_filename_component(strings "${arg_STRINGS_FILE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${strings}" OR IS_DIRECTORY "${strings}")
    message(FATAL_ERROR "The strings file of ${NAME} does not exist: ${strings}")
  endif()

  list(GET arg_GENERATOR 0 program)
  set(depends ${arg_DEPENDS})
  # A target name as COMMAND runs the target's file; as a dependency, its rebuild (under a new
  # key, say) runs the step again. A command given as a path is a file dependency.
  if(TARGET "${program}" OR IS_ABSOLUTE "${program}")
    list(APPEND depends "${program}")
  endif()

  set(directory "${CMAKE_CURRENT_BINARY_DIR}/generated")
  set(source "${directory}/${NAME}.cpp")
  # Makefiles do not notice a changed command line, so the inputs are also kept in a file that
  # changes with them (rewritten only when its content differs).
  set(inputs "${directory}/${NAME}.inputs")
  file(GENERATE OUTPUT "${inputs}" CONTENT "strings file: ${strings}\ngenerator: ${arg_GENERATOR}\n")

  # The step's own output is a stamp, touched on every run; the source is a byproduct that
  # copy_if_different replaces only when it changed. So a step that ran because the generator
  # was relinked is not run again on the next build, and an identical table compiles nothing.
  set(stamp "${directory}/${NAME}.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS "${source}"
    COMMAND ${arg_GENERATOR} table "${strings}" "${source}.new"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${source}.new" "${source}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${source}.new"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS "${strings}" "${inputs}" ${depends}
    COMMENT "Enciphering ${arg_STRINGS_FILE} into the string table ${NAME}"
    VERBATIM)
  add_library(${NAME} OBJECT "${source}" "${stamp}")
  target_include_directories(${NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
  # Where the source is, for whoever checks what the table holds.
  set_target_properties(${NAME} PROPERTIES TALLYVANE_TABLE_SOURCE "${source}")
endfunction()
