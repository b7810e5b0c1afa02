# Runs one JVM test: cmake -DJAVA=... -DLIBRARY_PROPERTY=... -DLIBRARY=... -DCLASSPATH=...
#   -DMAIN=... [-DSCENARIO=...] [-DEXPECT=...] [-DSECRET_FROM=<strings file>]
#   [-DLAUNCHER=<emulator>;...] [-DJVM_OPTIONS=<option>;...] -P run_jvm.cmake
#
# The JVM runs with -Xcheck:jni, started through LAUNCHER when given (the emulator of a cross
# build). The test fails when the JVM exits with a failure, when its output holds a JNI warning
# or fatal error, when EXPECT is missing from standard output, or, with SECRET_FROM, when
# standard output lacks "response: " and entry 0 of that strings file. Where the JVM or the
# launcher is not installed (the launcher exits with 77) it stops with "run_jvm.cmake: skipped",
# which such tests declare as their skip expression.
if(NOT EXISTS "${JAVA}")
  message(FATAL_ERROR "run_jvm.cmake: skipped: no JVM at ${JAVA}")
endif()
set(command ${LAUNCHER} "${JAVA}" -Xcheck:jni ${JVM_OPTIONS} "-D${LIBRARY_PROPERTY}=${LIBRARY}"
            -cp "${CLASSPATH}" "${MAIN}")
if(SCENARIO)
  list(APPEND command "${SCENARIO}")
endif()
execute_process(COMMAND ${command}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("--- standard output\n${output}--- standard error\n${errors}---")
if(LAUNCHER AND result EQUAL 77)
  message(FATAL_ERROR "run_jvm.cmake: skipped: the launcher cannot run here")
endif()

set(faults)
if(NOT result EQUAL 0)
  list(APPEND faults "the JVM exited with ${result}")
endif()
foreach(alarm "WARNING in native method" "FATAL ERROR" "WARNING: JNI")
  string(FIND "${output}${errors}" "${alarm}" at)
  if(NOT at EQUAL -1)
    list(APPEND faults "the output holds \"${alarm}\"")
  endif()
endforeach()
if(EXPECT)
  string(FIND "${output}" "${EXPECT}" at)
  if(at EQUAL -1)
    list(APPEND faults "standard output lacks \"${EXPECT}\"")
  endif()
endif()
if(SECRET_FROM)
  # Read at test time, so that the secret is copied into no generated file.
  file(STRINGS "${SECRET_FROM}" entry REGEX "^0=")
  string(REGEX REPLACE "^0=" "" secret "${entry}")
  string(FIND "${output}" "response: ${secret}\n" at)
  if(secret STREQUAL "" OR at EQUAL -1)
    list(APPEND faults "standard output lacks the response with entry 0 of the strings file")
  endif()
endif()
if(faults)
  list(JOIN faults "; " faults)
  message(FATAL_ERROR "${faults}")
endif()
