# cmake -DCOMMAND=<program>;<argument>... -DDIR=<folder> -DSECRET_FROM=<strings file>
#       [-DENVIRONMENT=<NAME=value>;...] [-DSKIP_FILE=<file>] [-DEXPECT_ERROR=<text>]
#       [-DEXPECT_OUTPUT=<text>] [-DREFUSED=ON] -P launch.cmake
#
# One launch as a user types it: COMMAND run in DIR, exactly as given, with no -Xcheck:jni, no
# library property and none of the JVM's option variables from the environment that runs the
# tests (JAVA_TOOL_OPTIONS, JDK_JAVA_OPTIONS, _JAVA_OPTIONS, CLASSPATH), only ENVIRONMENT's.
# Passes when standard output holds the answer with entry 0 of SECRET_FROM (or, with REFUSED,
# "call failure..." and entry 0 nowhere) and, with EXPECT_ERROR, standard error holds that text
# (with EXPECT_OUTPUT, standard output); a launch without -Dtallyvane.debug=true must write no
# refusal's line.
# A program that is not there is skipped (with the text of SKIP_FILE when it exists).
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/expect_output.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../support/echo_prefix.cmake")
list(GET COMMAND 0 program)
if(NOT EXISTS "${program}")
  set(reason "no ${program}")
  if(SKIP_FILE AND EXISTS "${SKIP_FILE}")
    file(READ "${SKIP_FILE}" reason)
  endif()
  message(FATAL_ERROR "launch.cmake: skipped: ${reason}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=JAVA_TOOL_OPTIONS --unset=JDK_JAVA_OPTIONS
          --unset=_JAVA_OPTIONS --unset=CLASSPATH --unset=XDG_CACHE_HOME ${ENVIRONMENT} ${COMMAND}
  WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("--- in ${DIR}: ${ENVIRONMENT} ${COMMAND}\n--- standard output\n${output}--- standard error\n${errors}---")
if(result EQUAL 77)
  message(FATAL_ERROR "launch.cmake: skipped: the launcher cannot run here")
endif()

# Read at test time, so that the secret is copied into no generated file.
file(STRINGS "${SECRET_FROM}" entry REGEX "^0=")
string(REGEX REPLACE "^0=" "" secret "${entry}")
set(faults)
if(NOT result EQUAL 0)
  list(APPEND faults "the JVM exited with ${result}")
endif()
if(secret STREQUAL "")
  list(APPEND faults "entry 0 of ${SECRET_FROM} is empty")
endif()
if(REFUSED)
  expect_in("${output}" "standard output" FAULTS faults "${TALLYVANE_ECHO_PREFIX} call failure...")
  expect_not_in("${output}${errors}" "the output" FAULTS faults NAMED "entry 0 of the strings file" "${secret}")
else()
  expect_in("${output}" "standard output" FAULTS faults NAMED "the response with entry 0 of the strings file"
    "${TALLYVANE_ECHO_PREFIX} ${secret}\n")
endif()
if(EXPECT_ERROR)
  expect_in("${errors}" "standard error" FAULTS faults "${EXPECT_ERROR}")
endif()
if(EXPECT_OUTPUT)
  expect_in("${output}" "standard output" FAULTS faults "${EXPECT_OUTPUT}")
endif()
# A refusal's line is written only under -Dtallyvane.debug=true.
list(FIND COMMAND "-Dtallyvane.debug=true" debug_at)
if(debug_at EQUAL -1)
  expect_not_in("${output}${errors}" "the output" FAULTS faults "tallyvane: refused")
endif()
expect_not_in("${output}${errors}" "the output" FAULTS faults "FATAL ERROR")
if(faults)
  list(JOIN faults "; " faults)
  message(FATAL_ERROR "${faults}")
endif()
