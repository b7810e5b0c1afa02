# A malformed TALLYVANE_LIBRARY_KEY stops the configure step with what is wrong with it, its
# length or the position of the first character that is not a hexadecimal digit, and never
# shows the value or a part of it.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/nested_tree.cmake")

file(REMOVE_RECURSE "${WORK}")
set(rule "TALLYVANE_LIBRARY_KEY must be exactly 32 hexadecimal digits")
# Each case: a name, the value, what the message must say about it. A value and the longest
# part of it checked for are distinct from anything else the output holds.
set(cases
  "31 digits|9e3779b97f4a7c15f39cc0605cedc83|the value given has 31 characters"
  "33 digits|9e3779b97f4a7c15f39cc0605cedc8341|the value given has 33 characters"
  "hex prefix|0x9e3779b97f4a7c15f39cc0605cedc8|character 2 of the value given is not a hexadecimal digit"
  "letter at the end|9e3779b97f4a7c15f39cc0605cedc83g|character 32 of the value given is not a hexadecimal digit"
  "space inside|9e3779b97f4a7c15 39cc0605cedc834|character 17 of the value given is not a hexadecimal digit"
  "dashes of a UUID|9e3779b9-7f4a-7c15-f39c-c0605ced|character 9 of the value given is not a hexadecimal digit")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 value)
  list(GET fields 2 says)
  math(EXPR index "${index} + 1")
  nested_configure("${WORK}/tree${index}" result output "-DTALLYVANE_LIBRARY_KEY=${value}")
  if(result EQUAL 0)
    message(FATAL_ERROR "${name}: the configure step took the key:\n${output}")
  endif()
  expect_in("${output}" "${name}: the configure step" FLAT "${rule}" "${says}")
  # Neither the value nor a run of its digits long enough to mean anything.
  string(SUBSTRING "${value}" 0 12 head)
  string(SUBSTRING "${value}" 20 12 tail)
  expect_not_in("${output}" "${name}: the configure step" FLAT "${value}" "${head}" "${tail}")
endforeach()
