# cmake -DMVN=<mvn> -DJAVA=<java> -DREPOSITORY=<dist/maven> -DCOORDINATES=<group:artifact:version>
#       -DPLUGINS=<Maven repository of the build's plugins> -DSOURCES=<demo host>;<util.Utils>
#       -DEXPECT=<text> [-DSECRET_FROM=<strings file>] -DWORK=<folder> -P maven_app.cmake
#
# An application that depends on the release by its coordinates, built by Maven offline
# (`mvn -o package`) with a local repository of its own in WORK, the release's repository as a
# file:// repository and PLUGINS for Maven's plugins; then started as a user starts it, with
# no JVM option, its class path the application's jar and the jar Maven resolved. It must get
# the secret. Skipped where Maven or its plugins are missing.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${MVN}" OR NOT EXISTS "${PLUGINS}/org/apache/maven/plugins/maven-jar-plugin")
  message("skipped: no Maven (${MVN}) or no plugins in ${PLUGINS} (Debian: maven, libmaven-compiler-plugin-java, libmaven-jar-plugin-java, libmaven-resources-plugin-java, libmaven-install-plugin-java, libsurefire-java)")
  return()
endif()
string(REPLACE ":" ";" parts "${COORDINATES}")
list(GET parts 0 GROUP)
list(GET parts 1 ARTIFACT)
list(GET parts 2 VERSION)

file(REMOVE_RECURSE "${WORK}")
set(app "${WORK}/app")
set(local "${WORK}/local-repository")
foreach(source IN LISTS SOURCES)
  file(READ "${source}" text)
  string(REGEX MATCH "package ([a-z.]+);" package "${text}")
  string(REPLACE "." "/" folder "${CMAKE_MATCH_1}")
  get_filename_component(name "${source}" NAME)
  file(MAKE_DIRECTORY "${app}/src/main/java/${folder}")
  file(COPY_FILE "${source}" "${app}/src/main/java/${folder}/${name}" ONLY_IF_DIFFERENT)
endforeach()
set(REPOSITORY_URL "file://${REPOSITORY}")
set(PLUGIN_REPOSITORY_URL "file://${PLUGINS}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/maven/pom.xml.in" "${app}/pom.xml" @ONLY)
# No settings of the user's: only the repositories of the POM.
file(WRITE "${WORK}/settings.xml" "<settings/>\n")

execute_process(
  COMMAND "${MVN}" -o -B -s "${WORK}/settings.xml" "-Dmaven.repo.local=${local}"
          # Offline, Maven reaches file:// repositories only when told so.
          -Daether.offline.protocols=file package
  WORKING_DIRECTORY "${app}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "mvn -o package failed (${result}):\n${output}")
endif()

string(REPLACE "." "/" group_path "${GROUP}")
set(resolved "${local}/${group_path}/${ARTIFACT}/${VERSION}/${ARTIFACT}-${VERSION}.jar")
set(released "${REPOSITORY}/${group_path}/${ARTIFACT}/${VERSION}/${ARTIFACT}-${VERSION}.jar")
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${resolved}" "${released}" RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "Maven did not resolve ${COORDINATES} to the release's jar (${resolved})")
endif()

execute_process(
  COMMAND "${JAVA}" -cp "${app}/target/tallyvane-maven-app-1.0.jar:${resolved}" tallyvane.demo.DemoHost p hello
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(expected "${EXPECT}")
if(SECRET_FROM)
  file(STRINGS "${SECRET_FROM}" secret REGEX "^0=")
  string(REGEX REPLACE "^0=" "" secret "${secret}")
  set(expected "response: ${secret}")
endif()
string(FIND "${output}" "${expected}" found)
if(NOT result EQUAL 0 OR found EQUAL -1)
  message(FATAL_ERROR "The Maven-built application does not print \"${expected}\" (exit ${result}):\n${output}${errors}")
endif()
message(STATUS "mvn -o package against ${COORDINATES} from ${REPOSITORY_URL}; the application prints:\n${output}")
