# cmake -DNM=<nm> -DOBJDUMP=<objdump> -DFILE=<library or program> -P check_stripped.cmake
# Fails unless FILE has no symbol table and no debug sections: what ships names none of the
# library's functions and carries no debug information. NM and OBJDUMP are those of the
# toolchain that built FILE.
cmake_minimum_required(VERSION 3.25)
foreach(setting NM OBJDUMP FILE)
  if(NOT ${setting})
    message(FATAL_ERROR "check_stripped.cmake needs -D${setting}=...")
  endif()
endforeach()
set(problems "")

execute_process(COMMAND "${NM}" "${FILE}" RESULT_VARIABLE result OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
if(NOT symbols STREQUAL "" OR NOT errors MATCHES "no symbols")
  string(REGEX MATCHALL "\n" newlines "\n${symbols}")
  list(LENGTH newlines count)
  math(EXPR count "${count} - 1")
  string(APPEND problems "\n  it has a symbol table (${count} symbols)")
endif()

execute_process(COMMAND "${OBJDUMP}" -h "${FILE}" RESULT_VARIABLE result OUTPUT_VARIABLE sections ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -h ${FILE} failed: ${errors}")
endif()
string(REGEX MATCHALL "[ \t]\\.z?debug[^ \t\n]*" debug "${sections}")
if(debug)
  string(REPLACE " " "" debug "${debug}")
  string(APPEND problems "\n  it has debug sections: ${debug}")
endif()

if(problems)
  message(FATAL_ERROR "${FILE} is not stripped:${problems}")
endif()
message(STATUS "${FILE} has no symbol table and no debug sections")
