# cmake -DGENERATOR=<tallyvane-gen> -DLIBRARY=<a built library> -DWORK=<folder> -P check_plain.cmake
#
# `tallyvane-gen check-plain` finds what it should: a strings file with CRLF line ends, run from
# a folder of its own with relative names as a vendor runs it in dist/; texts planted into copies
# of a real library are found by entry, the text never printed; the clean library passes.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/expect_output.cmake")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/lib" "${WORK}/bin")
string(ASCII 13 cr)
file(WRITE "${WORK}/strings.txt"
  "# a vendor's file, written on Windows${cr}\n0=planted-Secret-4${cr}\n1=(Ljava/lang/String;)Ljava/lang/String;${cr}\n"
  "2=jdk/internal/misc/VM${cr}\n3=getSavedProperty${cr}\n4=sun.java.command${cr}\n5=com.acme.PlantedMain${cr}\n")
# Copies of a real library, in folders of their own, as installed: one clean, one with the secret appended, one with
# a host name appended (the UTF-16LE form is the scan's own test, plaintext_scan_test.cpp).
set(cases
  "clean.so||0|no text of strings.txt in 1 file"
  "lib/libtallyvane.so|planted-Secret-4|1|lib/libtallyvane.so holds the text of entry 0 as bytes"
  "bin/tallyvane.dll|com.acme.PlantedMain|1|bin/tallyvane.dll holds the text of entry 5 as bytes")
set(faults)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 file)
  list(GET case 1 planted)
  list(GET case 2 status)
  list(GET case 3 expected)
  file(COPY_FILE "${LIBRARY}" "${WORK}/${file}")
  file(APPEND "${WORK}/${file}" "${planted}")
  set(name "${file}")
  execute_process(COMMAND "${GENERATOR}" check-plain strings.txt "${file}" WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  message("--- ${name}: exit ${result}\n${output}${errors}")
  if(NOT result EQUAL status)
    list(APPEND faults "${name}: expected exit ${status}, not ${result}")
  endif()
  expect_in("${output}${errors}" "${name}: the check's output" FAULTS faults "${expected}")
  expect_not_in("${output}${errors}" "${name}: the check's output" FAULTS faults NAMED "the secret" "planted-Secret")
endforeach()
if(faults)
  list(JOIN faults "; " faults)
  message(FATAL_ERROR "${faults}")
endif()
