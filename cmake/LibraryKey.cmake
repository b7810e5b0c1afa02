# The library's 128-bit Twofish key, a build setting, and the shares the library holds it as.
#
# The key lives only in key files readable by their owner alone, which every tool that needs it
# reads itself; no command line, cache entry or log holds it. TALLYVANE_KEY_FILE is the one this
# tree builds with:
#   - TALLYVANE_LIBRARY_KEY_FILE, the vendor's own file (32 hexadecimal digits, byte 0 first);
#   - else the tree's library_key.hex: TALLYVANE_LIBRARY_KEY moved there, or a key drawn from
#     the operating system's random source on the first configure.
include_guard(GLOBAL)

set(TALLYVANE_LIBRARY_KEY_FILE "" CACHE FILEPATH
    "The library's Twofish key file: 32 hexadecimal digits, byte 0 first, readable by its owner only (empty: this build tree's own)")

# Checks that HEX is 2*BYTES hexadecimal digits; stops the configure step naming SETTING
# otherwise. The message says what is wrong, the length or where, but never shows the value.
function(tallyvane_check_key_hex SETTING HEX BYTES)
  math(EXPR digits "${BYTES} * 2")
  string(LENGTH "${HEX}" length)
  string(CONCAT rule "${SETTING} must be exactly ${digits} hexadecimal digits "
                     "(0-9, A-F or a-f), byte 0 first, with no prefix or spaces")
  if(NOT length EQUAL digits)
    message(FATAL_ERROR "${rule}; the value given has ${length} characters.")
  endif()
  string(REGEX MATCH "^[0-9A-Fa-f]*" hex_prefix "${HEX}")
  string(LENGTH "${hex_prefix}" valid)
  if(NOT valid EQUAL length)
    math(EXPR position "${valid} + 1")
    message(FATAL_ERROR
      "${rule}; character ${position} of the value given is not a hexadecimal digit.")
  endif()
endfunction()

# tallyvane_write_key_file(FILE HEX): keeps HEX in FILE, made readable by its owner only before
# the key goes in; rewritten only when it changes, so that an unchanged key rebuilds nothing.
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


# tallyvane_key_library(NAME KEY_FILE [SHARES_FILE <file>]): an object library that holds the key
# of KEY_FILE as the shares and the assembly of cipher/library_key.h, written at build time by
# `tallyvane-gen shares` from random bytes drawn once for each key library of a tree
# (library_key_shares/NAME.random, owner-only), or from SHARES_FILE: two trees, or two key
# libraries of one tree, hold the same key as different bytes, put together by different code,
# unless they share that file. A table built with the key library lays its blocks out by the
# same random bytes (TALLYVANE_SHARES_RANDOM).
function(tallyvane_key_library NAME KEY_FILE)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "SHARES_FILE" "")
  set(random "${CMAKE_BINARY_DIR}/library_key_shares")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/generated/${NAME}.cpp")
  file(MAKE_DIRECTORY "${random}" "${CMAKE_CURRENT_BINARY_DIR}/generated")
  file(CHMOD "${random}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(shares "${random}/${NAME}.random")
  set(depends)
  if(arg_SHARES_FILE)
    set(shares "${arg_SHARES_FILE}")
    if(EXISTS "${arg_SHARES_FILE}")
      set(depends "${arg_SHARES_FILE}")
    endif()
  endif()
  add_custom_command(OUTPUT "${source}"
    COMMAND ${TALLYVANE_GENERATOR} --key-file "${KEY_FILE}" shares "${shares}" "${source}"
    DEPENDS "${KEY_FILE}" ${depends} "${TALLYVANE_GENERATOR}"
    COMMENT "Writing the key shares of ${NAME}"
    VERBATIM)
  add_library(${NAME} OBJECT "${source}")
  target_include_directories(${NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
  # For the tests that search a library for the key it was built with.
  set_target_properties(${NAME} PROPERTIES TALLYVANE_KEY_FILE "${KEY_FILE}"
                                           TALLYVANE_SHARES_RANDOM "${shares}")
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

# _tallyvane_given_file(VAR SETTING WHAT HINT): VAR = the absolute path of the file the cache
# variable SETTING names; stops the configure step, naming WHAT and HINT, when there is none.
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
    if(NOT EXISTS /dev/urandom)
      message(FATAL_ERROR "No random source to draw the key from: set TALLYVANE_LIBRARY_KEY_FILE.")
    endif()
    file(READ /dev/urandom _tallyvane_random LIMIT 16 HEX)
    tallyvane_write_key_file("${TALLYVANE_KEY_FILE}" "${_tallyvane_random}")
    unset(_tallyvane_random)
  endif()
endif()

# The generator that writes every key library and table (the build machine's in a cross build).
include(CrossHostTools)
tallyvane_host_program(TALLYVANE_GENERATOR tallyvane-gen)

# The share randomness of the library's own key: the vendor's file, or the tree's own. With the same key file, strings file, certificate, shares file and
# SOURCE_DATE_EPOCH a release gives the same bytes in dist/.
set(TALLYVANE_SHARES_FILE "" CACHE FILEPATH
    "The share randomness file the library's key shares are laid out from, readable by its owner only (empty: this build tree's own, drawn at the first configure)")
if(TALLYVANE_SHARES_FILE)
  _tallyvane_given_file(TALLYVANE_KEY_SHARES_FILE TALLYVANE_SHARES_FILE "a share randomness file"
    "Keep the one a build tree drew (library_key_shares/tallyvane_library_key.random), or leave the setting empty.")
else()
  # Drawn by the key library's shares step (`tallyvane-gen shares`) at the first build.
  set(TALLYVANE_KEY_SHARES_FILE "${CMAKE_BINARY_DIR}/library_key_shares/tallyvane_library_key.random")
  message(STATUS "The key shares are laid out from ${TALLYVANE_KEY_SHARES_FILE}, drawn for this tree: "
                 "keep it (readable by its owner only) and give it as TALLYVANE_SHARES_FILE to build the same bytes again")
endif()
tallyvane_key_library(tallyvane_library_key "${TALLYVANE_KEY_FILE}" SHARES_FILE "${TALLYVANE_KEY_SHARES_FILE}")
