# cmake -DSOURCE_DIR=<checkout> -DWORK=<folder> -DGENERATOR=... -DMAKE_PROGRAM=... -DCXX_COMPILER=...
#       -DINSPECT=<tallyvane-elf> -DLIBRARY=<this tree's library> -DPLATFORM=<its row>
#       -DROW=<a row of a platform to add> [-DCOLUMN=<its column> -DVALUE=<the cell, or "" for none>]
#       [-DEXPECT=<what both readers say>] -P platform_table.cmake
#
# A copy of the checkout whose platform table has ROW added, with its COLUMN's cell made VALUE
# (VALUE empty: the cell left out, and the cells after it). With EXPECT, configuring the copy
# must fail saying EXPECT, and tallyvane-elf must refuse the table saying the same; without it,
# the copy configures as a release whose POM names the added platform, and tallyvane-elf checks
# this tree's library against the table as before.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/nested_tree.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../support/copy_checkout.cmake")

set(checkout "${WORK}/checkout")
file(REMOVE_RECURSE "${WORK}")
tallyvane_copy_checkout("${SOURCE_DIR}" "${checkout}")
set(table "${checkout}/platform/platforms.txt")

# The columns as the table's header line names them.
file(STRINGS "${table}" header REGEX "^# name ")
string(REGEX REPLACE "^# +" "" header "${header}")
string(REGEX REPLACE " +" ";" columns "${header}")
file(STRINGS "${ROW}" row REGEX "^[^#]")
string(REGEX REPLACE " +" ";" cells "${row}")
if(COLUMN)
  list(FIND columns ${COLUMN} index)
  if(index EQUAL -1)
    message(FATAL_ERROR "the table has no column ${COLUMN}: [${columns}]")
  endif()
  if(VALUE STREQUAL "")
    list(SUBLIST cells 0 ${index} cells)
  else()
    list(REMOVE_AT cells ${index})
    list(INSERT cells ${index} "${VALUE}")
  endif()
endif()
list(JOIN cells "  " row)
file(APPEND "${table}" "${row}\n")
list(GET cells 0 name)

set(SOURCE_DIR "${checkout}")
nested_configure("${WORK}/build" result output -DTALLYVANE_RELEASE=ON)
execute_process(COMMAND "${INSPECT}" check "${LIBRARY}" --platform "${PLATFORM}" --platforms "${table}"
                        --checks "${checkout}/shipped/checks.txt"
  RESULT_VARIABLE checked OUTPUT_VARIABLE checks ERROR_VARIABLE checks)
if(EXPECT)
  if(result EQUAL 0)
    message(FATAL_ERROR "The table with the row\n  ${row}\nconfigured:\n${output}")
  endif()
  expect_in("${output}" "The configure step of the table with the row ${row}" FLAT "${EXPECT}")
  if(NOT checked EQUAL 2)
    message(FATAL_ERROR "tallyvane-elf took the table with the row\n  ${row}\n(exit status ${checked}):\n${checks}")
  endif()
  expect_in("${checks}" "tallyvane-elf's refusal of the table with the row ${row}" FLAT "${EXPECT}")
  message(STATUS "Both readers refuse the row: ${EXPECT}")
  return()
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The table with the row\n  ${row}\nfailed to configure:\n${output}")
endif()
if(NOT checked EQUAL 0)
  message(FATAL_ERROR "tallyvane-elf failed ${LIBRARY} against the table with the row\n  ${row}\n${checks}")
endif()
file(STRINGS "${WORK}/build/release/pom.xml" description REGEX "<description>")
list(GET cells -1 title)
string(REPLACE "_" " " title "${title}")
expect_in("${description}" "The release's POM" FLAT " and ${title}. ")
message(STATUS "${name} configures, and the POM names it: ${description}")
