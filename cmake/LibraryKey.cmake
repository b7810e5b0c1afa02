# The library's 128-bit Twofish key and the shares the library holds it as. The key lives only in
# files readable by their owner alone, which every tool reads itself; no command line, cache entry
# or log holds it. TALLYVANE_KEY_FILE, the one this tree builds with, is TALLYVANE_LIBRARY_KEY_FILE,
# else the tree's library_key.hex: TALLYVANE_LIBRARY_KEY moved there, or drawn at the first configure.
include_guard(GLOBAL)
set(TALLYVANE_LIBRARY_KEY_FILE "" CACHE FILEPATH
    "The library's Twofish key file: 32 hexadecimal digits, byte 0 first, readable by its owner only (empty: this build tree's own)")
set(TALLYVANE_SHARES_FILE "" CACHE FILEPATH
    "The share randomness file the library's key shares are laid out from, readable by its owner only (empty: this build tree's own, drawn at the first build)")

# tallyvane_write_key_file(FILE HEX): HEX into FILE, made owner-only before the key goes in;
# rewritten only when it changes, so that an unchanged key rebuilds nothing.
function(tallyvane_write_key_file FILE HEX)
  set(old "")
  if(EXISTS "${FILE}")
    file(READ "${FILE}" old)
  endif()
  if(NOT old STREQUAL HEX)
    get_filename_component(directory "${FILE}" DIRECTORY)
    file(MAKE_DIRECTORY "${directory}")
    file(TOUCH "${FILE}")
    file(CHMOD "${FILE}" PERMISSIONS OWNER_READ OWNER_WRITE)
    file(WRITE "${FILE}" "${HEX}")
  endif()
endfunction()

# tallyvane_key_library(NAME KEY_FILE [SHARES_FILE <file>]): an object library holding KEY_FILE's
# key as the shares and assembly of cipher/library_key.h, which `tallyvane-gen shares` lays out
# from random bytes (SHARES_FILE, else library_key_shares/NAME.random, drawn once, owner-only):
# two key libraries hold one key as different bytes and code unless they share that file. A
# table built with it lays its blocks out by the same bytes (TALLYVANE_SHARES_RANDOM).
function(tallyvane_key_library NAME KEY_FILE)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "SHARES_FILE" "")
  set(random "${CMAKE_BINARY_DIR}/library_key_shares")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/generated/${NAME}.cpp")
  file(MAKE_DIRECTORY "${random}" "${CMAKE_CURRENT_BINARY_DIR}/generated")
  file(CHMOD "${random}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(shares "${random}/${NAME}.random")
  if(arg_SHARES_FILE)
    set(shares "${arg_SHARES_FILE}")
  endif()
  # On every build, as the string table: a key file removed since the configure step is then
  # reported by the generator, not by the build tool as a rule it lacks; an unchanged source
  # (copy_if_different) recompiles nothing.
  add_custom_target(${NAME}_generate
    COMMAND ${TALLYVANE_GENERATOR} --key-file "${KEY_FILE}" shares "${shares}" "${source}.new"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${source}.new" "${source}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${source}.new"
    BYPRODUCTS "${source}" COMMENT "Bringing the key shares of ${NAME} up to date" VERBATIM)
  add_library(${NAME} OBJECT "${source}")
  add_dependencies(${NAME} ${NAME}_generate)
  target_include_directories(${NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
  # For the tests that search a library for the key it was built with.
  set_target_properties(${NAME} PROPERTIES TALLYVANE_KEY_FILE "${KEY_FILE}" TALLYVANE_SHARES_RANDOM "${shares}")
endfunction()

# tallyvane_test_key_library(NAME HEX): the key library of a test key, kept in test_keys/NAME.hex.
function(tallyvane_test_key_library NAME HEX)
  tallyvane_write_key_file("${CMAKE_BINARY_DIR}/test_keys/${NAME}.hex" "${HEX}")
  tallyvane_key_library(${NAME} "${CMAKE_BINARY_DIR}/test_keys/${NAME}.hex")
endfunction()

# A key given on the command line leaves it at once: into the tree's key file, out of the cache.
# What is wrong with it is said (the length, or where), never the value.
set(TALLYVANE_KEY_FILE "${CMAKE_BINARY_DIR}/library_key.hex")
set(_tallyvane_key "$CACHE{TALLYVANE_LIBRARY_KEY}")
unset(TALLYVANE_LIBRARY_KEY CACHE)
if(NOT _tallyvane_key STREQUAL "")
  string(LENGTH "${_tallyvane_key}" _tallyvane_length)
  string(REGEX MATCH "^[0-9A-Fa-f]*" _tallyvane_valid "${_tallyvane_key}")
  string(LENGTH "${_tallyvane_valid}" _tallyvane_valid)
  math(EXPR _tallyvane_position "${_tallyvane_valid} + 1")
  set(_tallyvane_rule "TALLYVANE_LIBRARY_KEY must be exactly 32 hexadecimal digits (0-9, A-F or a-f), byte 0 first, with no prefix or spaces")
  if(TALLYVANE_LIBRARY_KEY_FILE)
    message(FATAL_ERROR "Give the key once: TALLYVANE_LIBRARY_KEY or TALLYVANE_LIBRARY_KEY_FILE, not both.")
  elseif(NOT _tallyvane_length EQUAL 32)
    message(FATAL_ERROR "${_tallyvane_rule}; the value given has ${_tallyvane_length} characters.")
  elseif(NOT _tallyvane_valid EQUAL 32)
    message(FATAL_ERROR "${_tallyvane_rule}; character ${_tallyvane_position} of the value given is not a hexadecimal digit.")
  endif()
  tallyvane_write_key_file("${TALLYVANE_KEY_FILE}" "${_tallyvane_key}")
  message(STATUS "TALLYVANE_LIBRARY_KEY: moved into ${TALLYVANE_KEY_FILE} (readable by its owner only) "
                 "and removed from the cache; this tree builds with that file")
endif()
unset(_tallyvane_key)

# The vendor's files must exist; the tree's own are drawn when missing: the key at once, the share
# randomness by its shares step at the first build.
set(TALLYVANE_KEY_SHARES_FILE "${CMAKE_BINARY_DIR}/library_key_shares/tallyvane_library_key.random")
foreach(_tallyvane_given "TALLYVANE_LIBRARY_KEY_FILE|TALLYVANE_KEY_FILE|a key file|Make one with: openssl rand -hex 16 > key.hex && chmod 600 key.hex"
    "TALLYVANE_SHARES_FILE|TALLYVANE_KEY_SHARES_FILE|a share randomness file|Keep the one a build tree drew (library_key_shares/tallyvane_library_key.random), or leave the setting empty.")
  string(REPLACE "|" ";" _tallyvane_given "${_tallyvane_given}")
  list(POP_FRONT _tallyvane_given _tallyvane_setting _tallyvane_used _tallyvane_what _tallyvane_hint)
  if(${_tallyvane_setting})
    get_filename_component(${_tallyvane_used} "${${_tallyvane_setting}}" ABSOLUTE)
    if(IS_DIRECTORY "${${_tallyvane_used}}")
      message(FATAL_ERROR "${_tallyvane_setting} names a folder, not ${_tallyvane_what}: ${${_tallyvane_used}}\n"
                          "Set it to the file itself. ${_tallyvane_hint}")
    endif()
    if(NOT EXISTS "${${_tallyvane_used}}")
      message(FATAL_ERROR "${_tallyvane_setting} names ${_tallyvane_what} that does not exist: ${${_tallyvane_used}}\n${_tallyvane_hint}")
    endif()
  endif()
endforeach()
if(NOT EXISTS "${TALLYVANE_KEY_FILE}")
  file(READ /dev/urandom _tallyvane_random LIMIT 16 HEX)
  tallyvane_write_key_file("${TALLYVANE_KEY_FILE}" "${_tallyvane_random}")
endif()
if(NOT TALLYVANE_SHARES_FILE)
  message(STATUS "The key shares are laid out from ${TALLYVANE_KEY_SHARES_FILE}, drawn for this tree: "
                 "keep it (readable by its owner only) and give it as TALLYVANE_SHARES_FILE to build the same bytes again")
endif()
# The generator that writes every key library and table (the build machine's in a cross build).
tallyvane_host_program(TALLYVANE_GENERATOR tallyvane-gen)
tallyvane_key_library(tallyvane_library_key "${TALLYVANE_KEY_FILE}" SHARES_FILE "${TALLYVANE_KEY_SHARES_FILE}")
