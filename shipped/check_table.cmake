# cmake -DGENERATOR=<tallyvane-gen of the build machine> -DKEY_FILE=<key file>
#       -DSTRINGS=<strings file> -DWORK=<folder> [-DLAYOUT=<random file>]
#       [-DCERTIFICATE=<the pinned certificate>]
#       [-DPRESENT=<file>;...] [-DABSENT=<file>;...] -P check_table.cmake
#
# Has GENERATOR write the table for STRINGS under the key of KEY_FILE, its blocks among decoys
# as the random file LAYOUT of the build's key library lays them out (and entry 0 under the
# pinned CERTIFICATE's fold, where the build pins one), takes the store's
# ciphertext bytes from the source it writes, and fails unless every PRESENT file holds them
# as one run of bytes and no ABSENT file does. So a DLL and a Linux library that both hold the
# run carry the same table, the one this generator makes for this strings file. Only offsets
# are reported; the ciphertext is not printed either.
cmake_minimum_required(VERSION 3.25)
foreach(setting GENERATOR KEY_FILE STRINGS WORK)
  if(NOT ${setting})
    message(FATAL_ERROR "check_table.cmake needs -D${setting}=...")
  endif()
endforeach()
if(NOT PRESENT AND NOT ABSENT)
  message(FATAL_ERROR "check_table.cmake needs -DPRESENT=... or -DABSENT=...")
endif()

file(MAKE_DIRECTORY "${WORK}")
set(source "${WORK}/table.cpp")
file(REMOVE "${source}")
set(layout)
if(LAYOUT)
  set(layout --layout "${LAYOUT}")
endif()
set(certificate)
if(CERTIFICATE)
  set(certificate --certificate "${CERTIFICATE}")
endif()
execute_process(COMMAND "${GENERATOR}" --key-file "${KEY_FILE}" table "${STRINGS}" "${source}" ${certificate} ${layout}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT EXISTS "${source}")
  message(FATAL_ERROR "${GENERATOR} table ${STRINGS} failed (${result}): ${errors}")
endif()

# The store's bytes are the 0xHH constants of the definition of stringTableStore, up to the
# "};" that ends it.
file(READ "${source}" content)
string(FIND "${content}" " stringTableStore[" begin)
if(begin EQUAL -1)
  message(FATAL_ERROR "${GENERATOR} wrote no stringTableStore")
endif()
string(SUBSTRING "${content}" ${begin} -1 content)
string(FIND "${content}" "};" end)
string(SUBSTRING "${content}" 0 ${end} content)
string(REGEX MATCHALL "0x[0-9A-Fa-f][0-9A-Fa-f]" constants "${content}")
set(table "")
foreach(constant IN LISTS constants)
  string(SUBSTRING "${constant}" 2 2 byte)
  string(APPEND table "${byte}")
endforeach()
file(REMOVE "${source}")
string(TOLOWER "${table}" table)
string(LENGTH "${table}" digits)
math(EXPR bytes "${digits} / 2")
# Eight entries of whole 16-byte blocks, at least one block each.
math(EXPR remainder "${bytes} % 16")
if(bytes LESS 128 OR NOT remainder EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} wrote ${bytes} table bytes, not a table of whole blocks")
endif()

# The offset of the table's bytes in file, or -1. A match in the hexadecimal text counts only
# at an even digit, where a byte begins.
function(find_table file result_var)
  file(READ "${file}" content HEX)
  set(offset 0)
  while(TRUE)
    string(FIND "${content}" "${table}" at)
    if(at EQUAL -1)
      set(${result_var} -1 PARENT_SCOPE)
      return()
    endif()
    math(EXPR position "${offset} + ${at}")
    math(EXPR odd "${position} % 2")
    if(odd EQUAL 0)
      math(EXPR position "${position} / 2")
      set(${result_var} ${position} PARENT_SCOPE)
      return()
    endif()
    math(EXPR next "${at} + 1")
    string(SUBSTRING "${content}" ${next} -1 content)
    math(EXPR offset "${offset} + ${next}")
  endwhile()
endfunction()

set(problems "")
foreach(file IN LISTS PRESENT)
  find_table("${file}" at)
  if(at EQUAL -1)
    string(APPEND problems "\n  ${file} does not hold the ${bytes}-byte table")
  else()
    message(STATUS "${file} holds the ${bytes}-byte table at offset ${at}")
  endif()
endforeach()
foreach(file IN LISTS ABSENT)
  find_table("${file}" at)
  if(at EQUAL -1)
    message(STATUS "${file} does not hold the table, as expected")
  else()
    string(APPEND problems "\n  ${file} holds the ${bytes}-byte table at offset ${at}, and must not")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "The table of ${STRINGS} from ${GENERATOR}:${problems}")
endif()
