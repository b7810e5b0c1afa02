# Included with COORDINATES (group:artifact:version) and SOURCES set.
#
# check_built_app(TOOL RESOLVED APP_JAR): what a build tool made of the release, judged alike for
# Maven and Gradle. RESOLVED, the jar the tool resolved for COORDINATES, must be the release's
# in REPOSITORY byte for byte; then the application is started as a user starts it, with no JVM
# option, its class path APP_JAR and RESOLVED, and must print EXPECT (or, with SECRET_FROM,
# entry 0 of that strings file as the demo host's answer).
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/../support/expect_output.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../support/echo_prefix.cmake")

# COORDINATES as GROUP, ARTIFACT and VERSION, and the group as the folders of a repository.
string(REPLACE ":" ";" _coordinates "${COORDINATES}")
list(GET _coordinates 0 GROUP)
list(GET _coordinates 1 ARTIFACT)
list(GET _coordinates 2 VERSION)
string(REPLACE "." "/" GROUP_PATH "${GROUP}")

# lay_out_sources(APP): the application's SOURCES under APP/src/main/java/, in the folders of
# their packages, where both tools look for them.
function(lay_out_sources app)
  foreach(source IN LISTS SOURCES)
    file(READ "${source}" text)
    string(REGEX MATCH "package ([a-z.]+);" package "${text}")
    string(REPLACE "." "/" folder "${CMAKE_MATCH_1}")
    get_filename_component(name "${source}" NAME)
    file(MAKE_DIRECTORY "${app}/src/main/java/${folder}")
    file(COPY_FILE "${source}" "${app}/src/main/java/${folder}/${name}")
  endforeach()
endfunction()

function(check_built_app tool resolved app_jar)
  set(released "${REPOSITORY}/${GROUP_PATH}/${ARTIFACT}/${VERSION}/${ARTIFACT}-${VERSION}.jar")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${resolved}" "${released}" RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${tool} did not resolve ${COORDINATES} to the release's jar (${resolved})")
  endif()

  execute_process(
    COMMAND "${JAVA}" -cp "${app_jar}:${resolved}" tallyvane.demo.DemoHost p hello
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(expected "${EXPECT}")
  if(SECRET_FROM)
    file(STRINGS "${SECRET_FROM}" secret REGEX "^0=")
    string(REGEX REPLACE "^0=" "" secret "${secret}")
    set(expected "${TALLYVANE_ECHO_PREFIX} ${secret}")
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The ${tool}-built application exited with ${result}:\n${output}${errors}")
  endif()
  expect_in("${output}" "The ${tool}-built application's standard output" "${expected}")
  set(output "${output}" PARENT_SCOPE)
endfunction()
