# cmake -DRUN=<program>;<argument>... -DEXPECT=<regex> [-DSKIP=<regex>] -P run_flat.cmake
#
# Runs RUN and shows its output; passes when that output, its lines joined and each run of
# white space one space (flat_text.cmake), matches EXPECT, and says "run_flat.cmake: skipped"
# where it matches SKIP. The regular expressions are written against the flattened text.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/flat_text.cmake")
if(NOT RUN OR NOT DEFINED EXPECT)
  message(FATAL_ERROR "run_flat.cmake needs -DRUN=... and -DEXPECT=...")
endif()
execute_process(COMMAND ${RUN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("--- exit ${result}\n${output}---")
tallyvane_flat(flat "${output}")
if(SKIP AND flat MATCHES "${SKIP}")
  message("run_flat.cmake: skipped: the output matches \"${SKIP}\"")
elseif(NOT flat MATCHES "${EXPECT}")
  message(FATAL_ERROR "The output, flattened, does not match \"${EXPECT}\"")
endif()
