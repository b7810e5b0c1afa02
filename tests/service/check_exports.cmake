# cmake -DNM=<nm> -DLIBRARY=<shared library> -DEXPECTED=<symbol> -P check_exports.cmake
# Fails unless the library's dynamic symbol table defines exactly the symbol EXPECTED.
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${output}")
set(names)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; a versioned name may carry @VERSION.
  if(line MATCHES "^[0-9A-Fa-f]* *[A-Za-z] ([^ ]+)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT names STREQUAL EXPECTED)
  message(FATAL_ERROR "${LIBRARY} exports [${names}], expected exactly [${EXPECTED}]")
endif()
message(STATUS "${LIBRARY} exports exactly ${EXPECTED}")
