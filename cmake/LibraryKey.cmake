# The library's 128-bit Twofish key, a build setting, and the shares the library holds it as.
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

# tallyvane_key_library(NAME HEX): an object library that holds the key HEX as the three shares
# of cipher/library_key.h. The main build makes one from TALLYVANE_LIBRARY_KEY; tests make their
# own under test keys.
#
# The shares come from random bytes drawn once for each key library of a build tree and kept in
# it (library_key_shares/NAME.hex, readable by its owner only): the first two shares, the
# byte orders and the layout are those bytes, the third share is what makes them add up to the
# key. So two trees, or two key libraries of one tree, hold the same key as different bytes,
# nothing about the shares follows from the key alone, and configuring again rewrites nothing.
# The shares are defined in one of six orders with hundreds of bytes of filler of random length
# between them, so that where they lie relative to each other differs from tree to tree, and
# a scan that pairs each window with its neighbours finds no two shares together.
function(tallyvane_key_library NAME HEX)
  tallyvane_check_key_hex(TALLYVANE_LIBRARY_KEY "${HEX}" 16)
  _tallyvane_key_random(random "${NAME}")
  _tallyvane_hex_bytes(key "${HEX}")
  list(SUBLIST random 0 16 first)
  list(SUBLIST random 16 16 second)
  list(GET random 32 first_order)
  list(GET random 33 second_order)
  list(GET random 34 third_order)
  list(GET random 35 pick)
  list(GET random 36 first_gap)
  list(GET random 37 second_gap)

  # Share byte i is stored at the place its turn byte picks (libraryKeySharePlace).
  _tallyvane_key_stored(first_stored "${first}" "${first_order}")
  _tallyvane_key_stored(second_stored "${second}" "${second_order}")
  set(third)
  foreach(i RANGE 15)
    list(GET key ${i} k)
    list(GET first ${i} a)
    list(GET second ${i} b)
    math(EXPR c "${k} ^ ((${a} + ${b}) & 255)")
    list(APPEND third ${c})
  endforeach()
  _tallyvane_key_stored(third_stored "${third}" "${third_order}")

  foreach(share first second third)
    _tallyvane_key_bytes(stored "${${share}_stored}")
    _tallyvane_key_bytes(order "${${share}_order}")
    string(SUBSTRING "${share}" 0 1 initial)
    string(TOUPPER "${initial}" initial)
    string(SUBSTRING "${share}" 1 -1 rest)
    set(${share}_source
      "extern const LibraryKeyShare libraryKey${initial}${rest}Share = {\n    {${stored}},\n    ${order}};\n")
  endforeach()
  math(EXPR pick "${pick} % 6")
  list(GET _tallyvane_share_orders ${pick} definition_order)
  string(REPLACE "," ";" definition_order "${definition_order}")
  # Filler of 256 to 511 bytes between two shares, which look like any other bytes: hashes of
  # the tree's random bytes.
  set(filler "")
  foreach(block RANGE 31)
    string(SHA256 hash "${NAME}:${random}:${block}")
    string(APPEND filler "${hash}")
  endforeach()
  math(EXPR first_gap "(256 + ${first_gap}) * 2")
  math(EXPR second_gap "(256 + ${second_gap}) * 2")
  string(SUBSTRING "${filler}" 0 ${first_gap} first_filler)
  string(SUBSTRING "${filler}" 1024 ${second_gap} second_filler)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " first_filler "${first_filler}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " second_filler "${second_filler}")
  list(GET definition_order 0 one)
  list(GET definition_order 1 two)
  list(GET definition_order 2 three)
  set(definitions "${${one}_source}")
  string(APPEND definitions "extern const std::uint8_t libraryKeyFirstFiller[] = {${first_filler}};\n")
  string(APPEND definitions "${${two}_source}")
  string(APPEND definitions "extern const std::uint8_t libraryKeySecondFiller[] = {${second_filler}};\n")
  string(APPEND definitions "${${three}_source}")

  set(source "${CMAKE_CURRENT_BINARY_DIR}/generated/${NAME}.cpp")
  # file(CONFIGURE) rewrites only when the content changes, so an unchanged key rebuilds nothing.
  file(CONFIGURE OUTPUT "${source}" @ONLY CONTENT
"// Generated at configure time from the build's key setting and this tree's random shares. Do
// not edit.
#include \"cipher/library_key.h\"

namespace tallyvane {
@definitions@}
")
  file(CHMOD "${source}" PERMISSIONS OWNER_READ OWNER_WRITE)
  add_library(${NAME} OBJECT "${source}")
  target_include_directories(${NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
  # For the tests that search a library for the key it was built with.
  set_target_properties(${NAME} PROPERTIES TALLYVANE_KEY_HEX "${HEX}")
endfunction()

set(_tallyvane_share_orders
  "first,second,third" "first,third,second" "second,first,third"
  "second,third,first" "third,first,second" "third,second,first")

# VAR = the 38 random bytes of key library NAME in this tree (as numbers), drawn on first use.
function(_tallyvane_key_random VAR NAME)
  set(directory "${CMAKE_BINARY_DIR}/library_key_shares")
  set(file "${directory}/${NAME}.hex")
  set(hex "")
  if(EXISTS "${file}")
    file(READ "${file}" hex)
    string(STRIP "${hex}" hex)
  endif()
  string(LENGTH "${hex}" length)
  if(NOT hex MATCHES "^[0-9a-f]+$" OR NOT length EQUAL 76)
    if(NOT EXISTS /dev/urandom)
      message(FATAL_ERROR "No random source to draw the shares of ${NAME} from (/dev/urandom).")
    endif()
    file(MAKE_DIRECTORY "${directory}")
    file(CHMOD "${directory}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    file(READ /dev/urandom hex LIMIT 38 HEX)
    file(WRITE "${file}" "${hex}")
    file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  _tallyvane_hex_bytes(bytes "${hex}")
  set(${VAR} "${bytes}" PARENT_SCOPE)
endfunction()

# VAR = the bytes of HEX as a list of numbers.
function(_tallyvane_hex_bytes VAR HEX)
  string(LENGTH "${HEX}" length)
  math(EXPR last "${length} / 2 - 1")
  set(bytes)
  foreach(i RANGE ${last})
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${HEX}" ${at} 2 pair)
    math(EXPR value "0x${pair}")
    list(APPEND bytes ${value})
  endforeach()
  set(${VAR} "${bytes}" PARENT_SCOPE)
endfunction()

# VAR = BYTES (numbers) as the initialiser of a C++ byte array.
function(_tallyvane_key_bytes VAR BYTES)
  set(text "")
  foreach(byte IN LISTS BYTES)
    math(EXPR byte "${byte}" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND text "${byte}, ")
  endforeach()
  set(${VAR} "${text}" PARENT_SCOPE)
endfunction()

# VAR = the places of bytes 0..15 of a share whose turn byte is ORDER, as libraryKeySharePlace
# computes them.
function(_tallyvane_key_order VAR ORDER)
  set(order)
  foreach(i RANGE 15)
    math(EXPR place "8 * ((${i} >> 3) ^ ((${ORDER} >> 6) & 1)) + (((${i} & 7) + ((${ORDER} >> (3 * (${i} >> 3))) & 7)) & 7)")
    list(APPEND order ${place})
  endforeach()
  set(${VAR} "${order}" PARENT_SCOPE)
endfunction()

# VAR = SHARE (16 numbers) as stored: byte i at the place ORDER picks for it.
function(_tallyvane_key_stored VAR SHARE ORDER)
  _tallyvane_key_order(order "${ORDER}")
  foreach(i RANGE 15)
    list(GET order ${i} place)
    list(GET SHARE ${i} byte_${place})
  endforeach()
  set(stored)
  foreach(i RANGE 15)
    list(APPEND stored ${byte_${i}})
  endforeach()
  set(${VAR} "${stored}" PARENT_SCOPE)
endfunction()

# tallyvane_write_key_file(FILE HEX): keeps HEX in FILE, readable by its owner only, made so
# before the key goes in; rewritten only when it changes, so whatever reads it rebuilds nothing
# for an unchanged key.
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

# tallyvane_key_of_this_tree(VAR): the key this tree builds with, as hexadecimal digits: the
# setting, else the tree's key file.
function(tallyvane_key_of_this_tree VAR)
  if(TALLYVANE_LIBRARY_KEY STREQUAL "")
    file(READ "${CMAKE_BINARY_DIR}/library_key.hex" key)
    string(STRIP "${key}" key)
  else()
    set(key "${TALLYVANE_LIBRARY_KEY}")
  endif()
  set(${VAR} "${key}" PARENT_SCOPE)
endfunction()

set(_tallyvane_key_file "${CMAKE_BINARY_DIR}/library_key.hex")
if(TALLYVANE_LIBRARY_KEY STREQUAL "" AND NOT EXISTS "${_tallyvane_key_file}")
  if(NOT EXISTS /dev/urandom)
    message(FATAL_ERROR "No random source to draw TALLYVANE_LIBRARY_KEY from: set it to 32 hexadecimal digits.")
  endif()
  file(READ /dev/urandom _tallyvane_random LIMIT 16 HEX)
  tallyvane_write_key_file("${_tallyvane_key_file}" "${_tallyvane_random}")
  unset(_tallyvane_random)
endif()
tallyvane_key_of_this_tree(_tallyvane_key_hex)
tallyvane_key_library(tallyvane_library_key "${_tallyvane_key_hex}")
unset(_tallyvane_key_hex)

# The key as a build-machine tool of this tree takes it (the key search): the setting, or else
# "@" and the key file, which the tool reads itself, so that a random key stays off every
# command line.
if(TALLYVANE_LIBRARY_KEY STREQUAL "")
  set(TALLYVANE_LIBRARY_KEY_ARGUMENT "@${_tallyvane_key_file}")
else()
  set(TALLYVANE_LIBRARY_KEY_ARGUMENT "${TALLYVANE_LIBRARY_KEY}")
endif()
