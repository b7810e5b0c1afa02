# cmake -DJAR=<dist jar> -DRESOURCE=<the DLL's name in it> -DSHIPPED=<the loose DLL in dist/>
#       -DPROGRAM=<tallyvane_windows_dll_test.exe> -DEMULATOR=<wine-run.sh>
#       -DTEST_DLL=<the Windows build's DLL with the test key> -DOBJCOPY=<its objcopy>
#       -DWORK=<folder> -P wine_from_jar.cmake
# The DLL a Windows JVM would unpack from the jar, under Wine: it is byte for byte the DLL the
# release checked, it loads and refuses a host it cannot know (the release's own strings are
# not the test program's to know). And the same release stripping leaves a DLL that answers:
# the test-key DLL, stripped so, gives the whole response table. Skipped without Wine.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/jar")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${JAR}" "${RESOURCE}" WORKING_DIRECTORY "${WORK}/jar")
set(unpacked "${WORK}/jar/${RESOURCE}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${unpacked}" "${SHIPPED}" RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${RESOURCE} in the jar is not ${SHIPPED}")
endif()
set(stripped "${WORK}/tallyvane_windows_test.dll")
execute_process(COMMAND "${OBJCOPY}" --strip-all "${TEST_DLL}" "${stripped}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} --strip-all ${TEST_DLL} failed")
endif()

# Windows loads a DLL by a path of at most 260 characters (MAX_PATH); a JVM unpacks it into
# %TEMP%. So both run from a short folder of their own, wherever the build tree lies.
set(short "$ENV{TMPDIR}")
if(NOT short)
  set(short /tmp)
endif()
string(RANDOM LENGTH 16 ALPHABET 0123456789abcdef suffix)
set(short "${short}/tallyvane-wine-${suffix}")
file(MAKE_DIRECTORY "${short}/jar")
file(COPY_FILE "${unpacked}" "${short}/jar/tallyvane.dll")
file(COPY_FILE "${stripped}" "${short}/tallyvane_windows_test.dll")
set(failure "")
foreach(run "refuses|${short}/jar/tallyvane.dll" "responses|${short}/tallyvane_windows_test.dll")
  string(REPLACE "|" ";" run "${run}")
  # The program says something on every path; a run that ends with nothing said never got as
  # far as the program (Wine's server of the prefix still going down from the run before), and
  # is tried once more.
  foreach(try 1 2)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TALLYVANE_WINEPREFIX=${WORK}/wine-prefix"
                            "${EMULATOR}" "${PROGRAM}" ${run}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result EQUAL 0 OR NOT output STREQUAL "")
      break()
    endif()
    message("${PROGRAM} ${run} ended (${result}) before saying anything: once more")
  endforeach()
  message("${output}")
  if(result EQUAL 77)
    file(REMOVE_RECURSE "${short}")
    message("skipped: no Wine")
    return()
  elseif(NOT result EQUAL 0)
    set(failure "${PROGRAM} ${run} failed (${result})")
    break()
  endif()
endforeach()
file(REMOVE_RECURSE "${short}")
if(failure)
  message(FATAL_ERROR "${failure}")
endif()
