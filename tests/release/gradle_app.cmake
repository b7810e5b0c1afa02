# cmake -DGRADLE=<gradle> -DJAVA=<java> -DREPOSITORY=<dist/maven> -DCOORDINATES=<group:artifact:version>
#       -DSOURCES=<demo host>;<util.Utils> -DDOCS=<docs/shipping.md> -DEXPECT=<text>
#       [-DSECRET_FROM=<strings file>] -DWORK=<folder> -P gradle_app.cmake
#
# What docs/shipping.md tells a Gradle user, as written there: a build.gradle of the java plugin
# and the document's Groovy lines (their file:// path made the release's repository), built by
# Gradle offline with a Gradle home of its own, no daemon; then started as a user starts it,
# with no JVM option, its class path the application's jar and the jar Gradle resolved, which
# must be the release's. It must get the secret. Skipped where Gradle is missing.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/doc_blocks.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/built_app.cmake")
if(NOT EXISTS "${GRADLE}")
  message("skipped: no Gradle (${GRADLE}; Debian: gradle)")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
set(app "${WORK}/app")
lay_out_sources("${app}")

doc_blocks("${DOCS}" gradle)
set(documented "")
foreach(i RANGE 1 ${DOC_COUNT})
  if(DOC_${i}_KIND STREQUAL "groovy")
    string(REPLACE "file:///path/to/dist/maven" "file://${REPOSITORY}" documented "${DOC_${i}_TEXT}")
  endif()
endforeach()
if(documented STREQUAL "")
  message(FATAL_ERROR "${DOCS} shows no Groovy lines (gradle:groovy)")
endif()
# The jar's name fixed, and the resolved jars copied where the launch below finds them.
file(WRITE "${app}/build.gradle" "apply plugin: 'java'\n\n${documented}
jar { archiveName = 'app.jar' }
task resolvedJars(type: Copy) {
    from configurations.runtimeClasspath
    into \"\$buildDir/resolved\"
}
")
file(WRITE "${app}/settings.gradle" "rootProject.name = 'tallyvane-gradle-app'\n")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "GRADLE_USER_HOME=${WORK}/gradle-home"
          "${GRADLE}" --offline --no-daemon -q build resolvedJars
  WORKING_DIRECTORY "${app}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(resolved "${app}/build/resolved/${ARTIFACT}-${VERSION}.jar")
if(NOT result EQUAL 0 OR NOT EXISTS "${app}/build/libs/app.jar")
  message(FATAL_ERROR "gradle --offline build failed or built no app.jar (${result}):\n${output}")
endif()
check_built_app(Gradle "${resolved}" "${app}/build/libs/app.jar")
message(STATUS "gradle --offline build against ${COORDINATES} from file://${REPOSITORY}; the application prints:\n${output}")
