# libraryKey: the library's 128-bit Twofish key, a build setting.
#
# TALLYVANE_LIBRARY_KEY takes 32 hexadecimal digits, byte 0 first. Left empty, the first
# configure of a build tree draws a fresh key from the operating system's random source and
# keeps it in that tree (library_key.hex), so each tree has its own key unless one is fixed.
# The key is never printed.

set(TALLYVANE_LIBRARY_KEY "" CACHE STRING
    "The library's Twofish key: 32 hexadecimal digits, byte 0 first (empty: a random key kept in this build tree)")
mark_as_advanced(TALLYVANE_LIBRARY_KEY)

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

# tallyvane_key_library(NAME HEX): an object library that defines libraryKey as HEX.
# The main build makes one from TALLYVANE_LIBRARY_KEY; tests make their own under test keys.
function(tallyvane_key_library NAME HEX)
  tallyvane_check_key_hex(TALLYVANE_LIBRARY_KEY "${HEX}" 16)
  string(TOUPPER "${HEX}" HEX)
  string(REGEX REPLACE "([0-9A-F][0-9A-F])" "0x\\1, " initialiser "${HEX}")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/generated/${NAME}.cpp")
  # file(CONFIGURE) rewrites only when the content changes, so an unchanged key rebuilds nothing.
  file(CONFIGURE OUTPUT "${source}" @ONLY CONTENT
"// Generated at configure time from the build's key setting. Do not edit.
#include \"cipher/library_key.h\"

namespace tallyvane {
const std::uint8_t libraryKey[16] = {@initialiser@};
}
")
  add_library(${NAME} OBJECT "${source}")
  target_include_directories(${NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

set(_tallyvane_key_file "${CMAKE_BINARY_DIR}/library_key.hex")
if(TALLYVANE_LIBRARY_KEY STREQUAL "")
  if(NOT EXISTS "${_tallyvane_key_file}")
    if(NOT EXISTS /dev/urandom)
      message(FATAL_ERROR "No random source to draw TALLYVANE_LIBRARY_KEY from: set it to 32 hexadecimal digits.")
    endif()
    file(READ /dev/urandom _tallyvane_random LIMIT 16 HEX)
    file(WRITE "${_tallyvane_key_file}" "${_tallyvane_random}")
    file(CHMOD "${_tallyvane_key_file}" PERMISSIONS OWNER_READ OWNER_WRITE)
    unset(_tallyvane_random)
  endif()
  file(READ "${_tallyvane_key_file}" _tallyvane_key_hex)
  string(STRIP "${_tallyvane_key_hex}" _tallyvane_key_hex)
else()
  set(_tallyvane_key_hex "${TALLYVANE_LIBRARY_KEY}")
endif()
tallyvane_key_library(tallyvane_library_key "${_tallyvane_key_hex}")
unset(_tallyvane_key_hex)
