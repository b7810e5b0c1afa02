# The library's 128-bit Twofish key and the shares the library holds it as. The key lives only
# in files readable by their owner alone, which every tool reads itself; no command line, cache
# entry or log holds it. TALLYVANE_KEY_FILE, the one this tree builds with, is
# TALLYVANE_LIBRARY_KEY_FILE, else the tree's library_key.hex: TALLYVANE_LIBRARY_KEY moved there,
# or a key drawn from the system's random source at the first configure.
include_guard(GLOBAL)
set(TALLYVANE_LIBRARY_KEY_FILE "" CACHE FILEPATH
    "The library's Twofish key file: 32 hexadecimal digits, byte 0 first, readable by its owner only (empty: this build tree's own)")

# Stops the configure step unless HEX is 2*BYTES hexadecimal digits, saying what is wrong
# (the length, or where) but never the value.
function(tallyvane_check_key_hex SETTING HEX BYTES)
  math(EXPR digits "${BYTES} * 2")
  string(LENGTH "${HEX}" length)
  string(REGEX MATCH "^[0-9A-Fa-f]*" hex_prefix "${HEX}")
  string(LENGTH "${hex_prefix}" valid)
  math(EXPR position "${valid} + 1")
  set(rule "${SETTING} must be exactly ${digits} hexadecimal digits (0-9, A-F or a-f), byte 0 first, with no prefix or spaces")
  if(NOT length EQUAL digits)
    message(FATAL_ERROR "${rule}; the value given has ${length} characters.")
  elseif(NOT valid EQUAL length)
    message(FATAL_ERROR "${rule}; character ${position} of the value given is not a hexadecimal digit.")
  endif()
endfunction()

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
  set(depends)
  if(EXISTS "${shares}")
    set(depends "${shares}")
  endif()
  add_custom_command(OUTPUT "${source}"
    COMMAND ${TALLYVANE_GENERATOR} --key-file "${KEY_FILE}" shares "${shares}" "${source}"
    DEPENDS "${KEY_FILE}" ${depends} "${TALLYVANE_GENERATOR}"
    COMMENT "Writing the key shares of ${NAME}"
    VERBATIM)
  add_library(${NAME} OBJECT "${source}")
  target_include_directories(${NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
  # For the tests that search a library for the key it was built with.
  set_target_properties(${NAME} PROPERTIES TALLYVANE_KEY_FILE "${KEY_FILE}" TALLYVANE_SHARES_RANDOM "${shares}")
endfunction()

# tallyvane_test_key_library(NAME HEX): the key library NAME of a test key, which the tree keeps
# in an owner-only key file as well (test_keys/NAME.hex).
function(tallyvane_test_key_library NAME HEX)
  set(file "${CMAKE_BINARY_DIR}/test_keys/${NAME}.hex")
  tallyvane_write_key_file("${file}" "${HEX}")
  tallyvane_key_library(${NAME} "${file}")
endfunction()

# A key given on the command line leaves it at once: into the tree's key file, out of the cache.
set(_tallyvane_tree_key "${CMAKE_BINARY_DIR}/library_key.hex")
if(DEFINED CACHE{TALLYVANE_LIBRARY_KEY})
  set(_tallyvane_given "$CACHE{TALLYVANE_LIBRARY_KEY}")
  unset(TALLYVANE_LIBRARY_KEY CACHE)
  if(NOT _tallyvane_given STREQUAL "")
    if(TALLYVANE_LIBRARY_KEY_FILE)
      message(FATAL_ERROR "Give the key once: TALLYVANE_LIBRARY_KEY or TALLYVANE_LIBRARY_KEY_FILE, not both.")
    endif()
    tallyvane_check_key_hex(TALLYVANE_LIBRARY_KEY "${_tallyvane_given}" 16)
    tallyvane_write_key_file("${_tallyvane_tree_key}" "${_tallyvane_given}")
    message(STATUS "TALLYVANE_LIBRARY_KEY: moved into ${_tallyvane_tree_key} (readable by its "
                   "owner only) and removed from the cache; this tree builds with that file")
  endif()
  unset(_tallyvane_given)
endif()

# _tallyvane_given_file(VAR SETTING WHAT HINT): VAR = the file SETTING names, which must exist.
function(_tallyvane_given_file VAR SETTING WHAT HINT)
  get_filename_component(file "${${SETTING}}" ABSOLUTE)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "${SETTING} names ${WHAT} that does not exist: ${file}\n${HINT}")
  endif()
  set(${VAR} "${file}" PARENT_SCOPE)
endfunction()

if(TALLYVANE_LIBRARY_KEY_FILE)
  _tallyvane_given_file(TALLYVANE_KEY_FILE TALLYVANE_LIBRARY_KEY_FILE "a key file"
    "Make one with: openssl rand -hex 16 > key.hex && chmod 600 key.hex")
else()
  set(TALLYVANE_KEY_FILE "${_tallyvane_tree_key}")
  if(NOT EXISTS "${TALLYVANE_KEY_FILE}")
    file(READ /dev/urandom _tallyvane_random LIMIT 16 HEX)
    tallyvane_write_key_file("${TALLYVANE_KEY_FILE}" "${_tallyvane_random}")
  endif()
endif()

# The generator that writes every key library and table (the build machine's in a cross build).
include(CrossHostTools)
tallyvane_host_program(TALLYVANE_GENERATOR tallyvane-gen)

# The share randomness of the library's own key: the vendor's file, or the tree's own, which
# its shares step draws at the first build.
set(TALLYVANE_SHARES_FILE "" CACHE FILEPATH
    "The share randomness file the library's key shares are laid out from, readable by its owner only (empty: this build tree's own, drawn at the first build)")
if(TALLYVANE_SHARES_FILE)
  _tallyvane_given_file(TALLYVANE_KEY_SHARES_FILE TALLYVANE_SHARES_FILE "a share randomness file"
    "Keep the one a build tree drew (library_key_shares/tallyvane_library_key.random), or leave the setting empty.")
else()
  set(TALLYVANE_KEY_SHARES_FILE "${CMAKE_BINARY_DIR}/library_key_shares/tallyvane_library_key.random")
  message(STATUS "The key shares are laid out from ${TALLYVANE_KEY_SHARES_FILE}, drawn for this tree: "
                 "keep it (readable by its owner only) and give it as TALLYVANE_SHARES_FILE to build the same bytes again")
endif()
tallyvane_key_library(tallyvane_library_key "${TALLYVANE_KEY_FILE}" SHARES_FILE "${TALLYVANE_KEY_SHARES_FILE}")
