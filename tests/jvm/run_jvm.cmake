# Runs one JVM test: cmake -DJAVA=... [-DLIBRARY_PROPERTY=... -DLIBRARY=...]
#   (-DCLASSPATH=... -DMAIN=... | -DJAR=<path as typed> [-DJAR_ABSOLUTE=TRUE] -DJAR_HOST=<jar>
#    -DRUN_DIR=<folder>) [-DSCENARIO=...] [-DEXPECT=...] [-DSECRET_FROM=<strings file>]
#   [-DLAUNCHER=<emulator>;...] [-DJVM_OPTIONS=<option>;...] [-DTMPDIR=<folder>]
#   [-DTMPDIR_PROPERTY=<property>] [-DMOUNT_OPTIONS=<tmpfs options>] [-DCACHE=<folder>] [-DEXPECT_ERROR=<text>;...]
#   [-DNO_WARNINGS=ON] [-DUNEXPECTED=<text>] [-DREPORT=<text> -DSTRINGS=<strings file>] -P run_jvm.cmake
#
# The JVM runs with -Xcheck:jni, started through LAUNCHER when given (the emulator of a cross
# build). Without LIBRARY the JVM is given no library path at all. With JAR, JAR_HOST is copied
# to that path inside a fresh RUN_DIR and launched from there as `java -jar <path>`, the path
# typed relative to RUN_DIR or, with JAR_ABSOLUTE, from the root. TMPDIR becomes the JVM's
# java.io.tmpdir, made afresh with an unpack directory a crashed run left behind; it must be
# empty again when the JVM has exited (TMPDIR_PROPERTY names another property for it). MOUNT_OPTIONS mounts a tmpfs with those options there
# first (noexec, a tiny size), and unmounts it afterwards; where mounting is not allowed the test
# is skipped. CACHE becomes the JVM's XDG_CACHE_HOME, made afresh; it must hold no unpack
# directory afterwards. With EXPECT_ERROR the JVM must fail, and its standard error hold each text.
#
# The test fails when the JVM exits with a failure, when its output holds a JNI warning or fatal
# error (with NO_WARNINGS, any WARNING line), when EXPECT is missing from standard output or
# UNEXPECTED stands in it, or,
# with SECRET_FROM, when standard output lacks the line "response: " and entry 0 of that strings file.
# With REPORT, the JVM runs with -Dtallyvane.debug=true: standard error must hold that text, and
# no output may hold entry 0 of STRINGS. Without it, no output may hold a refusal's line.
# Where the JVM or the launcher is not installed (the launcher exits with 77) it stops with
# "run_jvm.cmake: skipped", which every JVM test declares as its skip expression.
include("${CMAKE_CURRENT_LIST_DIR}/../support/expect_output.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../support/echo_prefix.cmake")
if(NOT JAVA OR NOT EXISTS "${JAVA}")
  message(FATAL_ERROR "run_jvm.cmake: skipped: no JVM at '${JAVA}'")
endif()

set(command ${LAUNCHER} "${JAVA}" -Xcheck:jni ${JVM_OPTIONS})
if(REPORT)
  list(APPEND command -Dtallyvane.debug=true)
endif()
if(LIBRARY)
  list(APPEND command "-D${LIBRARY_PROPERTY}=${LIBRARY}")
endif()
# The user's cache folder is the loader's second place: never the real one of whoever runs this.
set(environment "${CMAKE_COMMAND}" -E env --unset=XDG_CACHE_HOME)
if(CACHE)
  file(REMOVE_RECURSE "${CACHE}")
  file(MAKE_DIRECTORY "${CACHE}")
  set(environment "${CMAKE_COMMAND}" -E env "XDG_CACHE_HOME=${CACHE}")
endif()
if(TMPDIR)
  if(MOUNT_OPTIONS)
    execute_process(COMMAND umount "${TMPDIR}" OUTPUT_QUIET ERROR_QUIET)
  endif()
  file(REMOVE_RECURSE "${TMPDIR}")
  if(MOUNT_OPTIONS)
    file(MAKE_DIRECTORY "${TMPDIR}")
    execute_process(COMMAND mount -t tmpfs -o "${MOUNT_OPTIONS}" tmpfs "${TMPDIR}"
      RESULT_VARIABLE mounted OUTPUT_VARIABLE mount_output ERROR_VARIABLE mount_output)
    if(NOT mounted EQUAL 0)
      message(FATAL_ERROR "run_jvm.cmake: skipped: cannot mount a tmpfs (${MOUNT_OPTIONS}) here: ${mount_output}")
    endif()
  endif()
  # As a JVM killed while loading leaves it: named for a process that is gone, made long ago.
  set(stale "${TMPDIR}/tallyvane-natives-4999999-0123456789abcdef")
  file(MAKE_DIRECTORY "${stale}")
  file(TOUCH "${stale}/libtallyvane.so")
  execute_process(COMMAND touch -d @946684800 "${stale}")
  if(NOT TMPDIR_PROPERTY)
    set(TMPDIR_PROPERTY java.io.tmpdir)
  endif()
  list(APPEND command "-D${TMPDIR_PROPERTY}=${TMPDIR}")
endif()
set(directory "${CMAKE_CURRENT_BINARY_DIR}")
if(JAR)
  file(REMOVE_RECURSE "${RUN_DIR}")
  set(typed "${JAR}")
  if(JAR_ABSOLUTE)
    set(typed "${RUN_DIR}/${JAR}")
  endif()
  cmake_path(ABSOLUTE_PATH JAR BASE_DIRECTORY "${RUN_DIR}" OUTPUT_VARIABLE copy)
  cmake_path(GET copy PARENT_PATH folder)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${JAR_HOST}" "${copy}")
  list(APPEND command -jar "${typed}")
  set(directory "${RUN_DIR}")
else()
  if(CLASSPATH)
    list(APPEND command -cp "${CLASSPATH}")
  endif()
  list(APPEND command "${MAIN}")
endif()
if(SCENARIO)
  list(APPEND command "${SCENARIO}")
endif()
execute_process(COMMAND ${environment} ${command} WORKING_DIRECTORY "${directory}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("--- ${command}\n--- standard output\n${output}--- standard error\n${errors}---")
if(LAUNCHER AND result EQUAL 77)
  message(FATAL_ERROR "run_jvm.cmake: skipped: the launcher cannot run here")
endif()

set(faults)
if(EXPECT_ERROR)
  if(result EQUAL 0)
    list(APPEND faults "the JVM succeeded where it should have failed")
  endif()
  expect_in("${errors}" "standard error" FAULTS faults ${EXPECT_ERROR})
elseif(NOT result EQUAL 0)
  list(APPEND faults "the JVM exited with ${result}")
endif()
expect_not_in("${output}${errors}" "the output" FAULTS faults "WARNING in native method" "FATAL ERROR" "WARNING: JNI")
if(NO_WARNINGS AND "${output}${errors}" MATCHES "(^|\n)WARNING")
  list(APPEND faults "the output holds a WARNING line")
endif()
if(TMPDIR)
  file(GLOB_RECURSE left LIST_DIRECTORIES true "${TMPDIR}/*")
  if(left)
    list(APPEND faults "java.io.tmpdir still holds ${left}")
  endif()
  if(MOUNT_OPTIONS)
    # Lazily: the kernel may still count the exited JVM's files on it for a moment ("target is
    # busy"), and a plain umount would then leave the mount behind for good.
    execute_process(COMMAND umount --lazy "${TMPDIR}")
  endif()
endif()
if(CACHE)
  file(GLOB_RECURSE left LIST_DIRECTORIES true "${CACHE}/tallyvane/*")
  if(left)
    list(APPEND faults "the cache folder still holds ${left}")
  endif()
endif()
if(EXPECT)
  expect_in("${output}" "standard output" FAULTS faults "${EXPECT}")
endif()
if(UNEXPECTED)
  expect_not_in("${output}" "standard output" FAULTS faults "${UNEXPECTED}")
endif()
if(SECRET_FROM)
  # Read at test time, so that the secret is copied into no generated file.
  file(STRINGS "${SECRET_FROM}" entry REGEX "^0=")
  string(REGEX REPLACE "^0=" "" secret "${entry}")
  if(secret STREQUAL "")
    list(APPEND faults "entry 0 of ${SECRET_FROM} is empty")
  endif()
  expect_in("${output}" "standard output" FAULTS faults NAMED "the response with entry 0 of the strings file"
    "${TALLYVANE_ECHO_PREFIX} ${secret}\n")
endif()
if(REPORT)
  expect_in("${errors}" "standard error" FAULTS faults "${REPORT}")
  file(STRINGS "${STRINGS}" entry REGEX "^0=")
  string(REGEX REPLACE "^0=" "" secret "${entry}")
  if(secret STREQUAL "")
    list(APPEND faults "entry 0 of ${STRINGS} is empty")
  endif()
  expect_not_in("${output}${errors}" "the output" FAULTS faults NAMED "entry 0 of the strings file" "${secret}")
else()
  # A refusal's line is written only under -Dtallyvane.debug=true.
  expect_not_in("${output}${errors}" "the output" FAULTS faults "tallyvane: refused")
endif()
if(faults)
  list(JOIN faults "; " faults)
  message(FATAL_ERROR "${faults}")
endif()
