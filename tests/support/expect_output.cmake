# The assertions of the tests' CMake scripts.
#
# include(expect_output.cmake), then:
#   expect_in(TEXT WHAT [FLAT] [NAMED NAME] [FAULTS LIST] NEEDLE...): every NEEDLE (plain text,
#     not a pattern) is in TEXT;
#   expect_not_in(TEXT WHAT [FLAT] [NAMED NAME] [FAULTS LIST] NEEDLE...): none is.
# WHAT names whose text it is ("standard output"). FLAT compares TEXT and NEEDLE with every run
# of white space one space (flat_text.cmake), for a tool's messages that CMake wraps by line
# length; without it both are compared as they are, line ends included. A failure says which
# NEEDLE it looked for and shows TEXT; NAMED NAME calls the needle NAME and shows neither it nor
# TEXT. FAULTS LIST appends the failure to LIST instead, for a script that reports every fault of
# a run at once and has shown its output already.

cmake_minimum_required(VERSION 3.25)
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/flat_text.cmake")

# _expect_search(WANTED): the check behind expect_in (WANTED TRUE) and expect_not_in (FALSE). A
# macro, so that it reads each argument of the function it runs in as given (ARGV2 on: a list
# would split a text at its semicolons and brackets) and FAULTS reaches that function's caller.
macro(_expect_search WANTED)
  set(_expect_FLAT FALSE)
  unset(_expect_NAMED)
  unset(_expect_FAULTS)
  set(_expect_count 0)
  set(_expect_i 2)
  while(DEFINED ARGV${_expect_i})
    set(_expect_arg "${ARGV${_expect_i}}")
    math(EXPR _expect_i "${_expect_i} + 1")
    if(_expect_arg STREQUAL "FLAT")
      set(_expect_FLAT TRUE)
    elseif(_expect_arg STREQUAL "NAMED" OR _expect_arg STREQUAL "FAULTS")
      set(_expect_${_expect_arg} "${ARGV${_expect_i}}")
      math(EXPR _expect_i "${_expect_i} + 1")
    else()
      set(_expect_needle_${_expect_count} "${_expect_arg}")
      math(EXPR _expect_count "${_expect_count} + 1")
    endif()
  endwhile()
  set(_expect_text "${TEXT}")
  if(_expect_FLAT)
    tallyvane_flat(_expect_text "${_expect_text}")
  endif()
  set(_expect_faults "")
  set(_expect_k 0)
  while(_expect_k LESS _expect_count)
    set(_expect_needle "${_expect_needle_${_expect_k}}")
    math(EXPR _expect_k "${_expect_k} + 1")
    set(_expect_looked "\"${_expect_needle}\"")
    if(DEFINED _expect_NAMED)
      set(_expect_looked "${_expect_NAMED}")
    endif()
    if(_expect_FLAT)
      tallyvane_flat(_expect_needle "${_expect_needle}")
    endif()
    string(FIND "${_expect_text}" "${_expect_needle}" _expect_at)
    set(_expect_fault "")
    if(${WANTED} AND _expect_at EQUAL -1)
      set(_expect_fault "${WHAT} lacks ${_expect_looked}")
    elseif(NOT ${WANTED} AND NOT _expect_at EQUAL -1)
      set(_expect_fault "${WHAT} holds ${_expect_looked}")
    endif()
    if(NOT _expect_fault STREQUAL "" AND DEFINED _expect_FAULTS)
      # One entry of the caller's list, whatever the text: its separators escaped.
      string(REPLACE ";" "\\;" _expect_fault "${_expect_fault}")
      set(${_expect_FAULTS} "${${_expect_FAULTS}};${_expect_fault}")
      string(REGEX REPLACE "^;" "" ${_expect_FAULTS} "${${_expect_FAULTS}}")
      set(${_expect_FAULTS} "${${_expect_FAULTS}}" PARENT_SCOPE)
    elseif(NOT _expect_fault STREQUAL "")
      if(NOT _expect_faults STREQUAL "")
        string(APPEND _expect_faults "; ")
      endif()
      string(APPEND _expect_faults "${_expect_fault}")
    endif()
  endwhile()
  if(NOT _expect_faults STREQUAL "")
    if(DEFINED _expect_NAMED)
      message(FATAL_ERROR "${_expect_faults}")
    endif()
    message(FATAL_ERROR "${_expect_faults}:\n${TEXT}")
  endif()
endmacro()

function(expect_in TEXT WHAT)
  _expect_search(TRUE)
endfunction()

function(expect_not_in TEXT WHAT)
  _expect_search(FALSE)
endfunction()
