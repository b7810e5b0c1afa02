# Runs the accepted test host against copies of the JVM tests' library whose string table has
# one bit flipped in the file: cmake -DALTER=<tallyvane_alter_table> -DLIBRARY=... -DJAVA=...
#   -DLIBRARY_PROPERTY=... -DCLASSPATH=... -P run_altered_tables.cmake
#
# Each copy is made in altered/<case>/ below the working folder and run through run_jvm.cmake,
# so that a JNI warning or fatal error fails the case as it fails any JVM test. An unaltered copy
# made the same way must be answered, or the refusals would prove nothing.

# case        entry byte bit  scenario   what a library that took any table did with it
set(cases
  "unaltered  -     -    -    accepted"
  "entry0     0     3    6    refused"   # answered 'p' with garbage for the secret
  "entry1     1     40   0    refused"   # passed a garbled signature to GetStaticMethodID
  "entry2     2     21   4    refused"   # FATAL ERROR: JNI class name is not a valid UTF8 string
  "entry5     5     2    1    refused"   # refused, having judged the host by a garbled name
)

get_filename_component(library_name "${LIBRARY}" NAME)
set(failed)
foreach(case IN LISTS cases)
  string(REGEX MATCHALL "[^ ]+" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 entry)
  list(GET fields 2 byte)
  list(GET fields 3 bit)
  list(GET fields 4 scenario)
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/altered/${name}/${library_name}")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/altered/${name}")
  set(flip)
  if(NOT entry STREQUAL "-")
    set(flip ${entry} ${byte} ${bit})
  endif()
  execute_process(COMMAND "${ALTER}" "${LIBRARY}" "${copy}" ${flip} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "case ${name}: the altered copy could not be made")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DJAVA=${JAVA}" "-DLIBRARY_PROPERTY=${LIBRARY_PROPERTY}"
            "-DLIBRARY=${copy}" "-DCLASSPATH=${CLASSPATH}" -DMAIN=tallyvane.jvmtest.ServiceHost
            "-DSCENARIO=${scenario}" -P "${CMAKE_CURRENT_LIST_DIR}/run_jvm.cmake"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message("=== case ${name}: ${scenario}\n${output}")
  if(NOT result EQUAL 0)
    list(APPEND failed ${name})
  endif()
endforeach()
if(failed)
  list(JOIN failed ", " failed)
  message(FATAL_ERROR "failed cases: ${failed}")
endif()
