# A strings file replaced by one with an older modification time (cp -p of an older file, a
# checkout, a restore from backup), and a changed key: each build must embed the table of the
# file and key it has now. An unchanged file rebuilds nothing.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/nested_tree.cmake")

set(tree "${WORK}/tree")
set(strings "${WORK}/strings/strings.txt")
set(older "${WORK}/older.txt")
set(first_secret "stale-first-K7q2")
set(second_secret "stale-second-W9")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/strings")
write_strings_file("${strings}" "${first_secret}")

# The ciphertext of entry 0 for SECRET under the tree's key file, with the fold of the strings
# file's host names and the tree's random bytes, as lower-case hexadecimal: the generator's
# encipher pads a text to whole blocks with zeros as the table does.
function(entry0_ciphertext VAR SECRET)
  execute_process(COMMAND "${tree}/tools/tallyvane-gen" --key-file "${tree}/library_key.hex" encipher "${SECRET}"
            --secret-of "${strings}" "${tree}/library_key_shares/tallyvane_library_key.random"
    RESULT_VARIABLE result OUTPUT_VARIABLE escapes ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "tallyvane-gen encipher failed (${result}): ${errors}")
  endif()
  string(REPLACE "\\x" "" hex "${escapes}")
  string(STRIP "${hex}" hex)
  string(TOLOWER "${hex}" hex)
  set(${VAR} "${hex}" PARENT_SCOPE)
endfunction()

# Whether the library holds HEX as a run of bytes (at an even offset of its hexadecimal form).
function(library_holds VAR HEX)
  file(GLOB_RECURSE library "${tree}/libtallyvane.so")
  list(LENGTH library found)
  if(NOT found EQUAL 1)
    message(FATAL_ERROR "no single libtallyvane.so in ${tree}: ${library}")
  endif()
  file(READ "${library}" bytes HEX)
  set(holds FALSE)
  set(rest "${bytes}")
  while(TRUE)
    string(FIND "${rest}" "${HEX}" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR odd "${at} % 2")
    if(odd EQUAL 0)
      set(holds TRUE)
      break()
    endif()
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endwhile()
  set(${VAR} ${holds} PARENT_SCOPE)
endfunction()

# Builds the library and checks that it holds the ciphertext of PRESENT and not that of ABSENT.
function(build_and_expect STEP PRESENT ABSENT)
  nested_build("${tree}" tallyvane result output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${STEP}: building the library failed:\n${output}")
  endif()
  entry0_ciphertext(present "${PRESENT}")
  entry0_ciphertext(absent "${ABSENT}")
  library_holds(has_present "${present}")
  library_holds(has_absent "${absent}")
  if(NOT has_present)
    message(FATAL_ERROR "${STEP}: the library does not hold the ciphertext of the secret its strings file gives now")
  endif()
  if(has_absent)
    message(FATAL_ERROR "${STEP}: the library still holds the ciphertext of the former secret")
  endif()
  set(last_output "${output}" PARENT_SCOPE)
endfunction()

nested_configure("${tree}" result output
  "-DTALLYVANE_STRINGS_FILE=${strings}" -DTALLYVANE_LIBRARY_KEY=5C0FFEE1D2A3B4C5D6E7F8091A2B3C4D)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Configuring ${tree} failed:\n${output}")
endif()
build_and_expect("first build" "${first_secret}" "${second_secret}")

# Nothing changed: the table step runs, but finds the same table and rebuilds nothing.
nested_build("${tree}" tallyvane result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building again failed:\n${output}")
endif()
expect_not_in("${output}" "A build with nothing changed" FLAT "Building CXX object" "Linking CXX")

# Another secret, in a file older than everything the first build made, copied over the
# strings file with its timestamp kept.
write_strings_file("${older}" "${second_secret}")
execute_process(COMMAND touch -d "2001-02-03 04:05:06" "${older}" RESULT_VARIABLE touched)
execute_process(COMMAND cp -p "${older}" "${strings}" RESULT_VARIABLE copied)
if(NOT touched EQUAL 0 OR NOT copied EQUAL 0)
  message(FATAL_ERROR "could not put the older strings file in place (touch ${touched}, cp ${copied})")
endif()
build_and_expect("after an older file was copied over the strings file" "${second_secret}" "${first_secret}")

# A new key: the same secret under it, and nothing under the old one.
entry0_ciphertext(old_key_ciphertext "${second_secret}")
nested_reconfigure("${tree}" -DTALLYVANE_LIBRARY_KEY=A1B2C3D4E5F60718293A4B5C6D7E8F90)
build_and_expect("after the key changed" "${second_secret}" "${first_secret}")
library_holds(has_old_key "${old_key_ciphertext}")
if(has_old_key)
  message(FATAL_ERROR "after the key changed: the library still holds the table under the former key")
endif()
