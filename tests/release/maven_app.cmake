# cmake -DMVN=<mvn> -DJAVA=<java> -DREPOSITORY=<dist/maven> -DCOORDINATES=<group:artifact:version>
#       -DPLUGINS=<Maven repository of the build's plugins> -DSOURCES=<demo host>;<util.Utils>
#       -DDOCS=<docs/shipping.md> -DEXPECT=<text> [-DSECRET_FROM=<strings file>] -DWORK=<folder>
#       -P maven_app.cmake
#
# What docs/shipping.md tells a Maven user, as written there. An application whose POM holds
# the document's repositories and dependencies (its file:// path made the release's
# repository), built by Maven offline (`mvn -o install`) with a local repository of its own in
# WORK and PLUGINS for Maven's plugins; then started as a user starts it, with no JVM option,
# its class path the application's jar and the jar Maven resolved. It must get the secret.
# Then the document's install command, run as written from the folder that holds dist/, on a
# machine whose Maven is offline and whose local repository holds the plugins of that build but
# not the release: the release's jar and POM must land in it. Skipped where Maven or its plugins
# are missing.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/doc_blocks.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/built_app.cmake")
if(NOT EXISTS "${MVN}" OR NOT EXISTS "${PLUGINS}/org/apache/maven/plugins/maven-jar-plugin")
  message("skipped: no Maven (${MVN}) or no plugins in ${PLUGINS} (Debian: maven, libmaven-compiler-plugin-java, libmaven-jar-plugin-java, libmaven-resources-plugin-java, libmaven-install-plugin-java, libsurefire-java)")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
set(app "${WORK}/app")
set(local "${WORK}/local-repository")
lay_out_sources("${app}")
set(PLUGIN_REPOSITORY_URL "file://${PLUGINS}")
doc_blocks("${DOCS}" maven)
set(DOCUMENTED "")
set(install_command "")
foreach(i RANGE 1 ${DOC_COUNT})
  if(DOC_${i}_KIND STREQUAL "pom")
    string(REPLACE "file:///path/to/dist/maven" "file://${REPOSITORY}" DOCUMENTED "${DOC_${i}_TEXT}")
  elseif(DOC_${i}_KIND STREQUAL "run")
    set(install_command "${DOC_${i}_TEXT}")
  endif()
endforeach()
if(DOCUMENTED STREQUAL "" OR install_command STREQUAL "")
  message(FATAL_ERROR "${DOCS} shows no Maven POM lines (maven:pom) or no install command (maven:run)")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/maven/pom.xml.in" "${app}/pom.xml" @ONLY)
# No settings of the user's: only the repositories of the POM.
file(WRITE "${WORK}/settings.xml" "<settings/>\n")

execute_process(
  COMMAND "${MVN}" -o -B -s "${WORK}/settings.xml" "-Dmaven.repo.local=${local}"
          # Offline, Maven reaches file:// repositories only when told so.
          -Daether.offline.protocols=file install
  WORKING_DIRECTORY "${app}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "mvn -o install failed (${result}):\n${output}")
endif()

set(resolved "${local}/${GROUP_PATH}/${ARTIFACT}/${VERSION}/${ARTIFACT}-${VERSION}.jar")
check_built_app(Maven "${resolved}" "${app}/target/tallyvane-maven-app-1.0.jar")
set(released "${REPOSITORY}/${GROUP_PATH}/${ARTIFACT}/${VERSION}/${ARTIFACT}-${VERSION}.jar")
message(STATUS "mvn -o install against ${COORDINATES} from file://${REPOSITORY}; the application prints:\n${output}")

# --- The install command, offline, into a local repository without the release ------------------
# The vendor's Maven: its user settings (read from user.home) make it offline, with a local
# repository that holds what the build above brought in, the release taken out again, and
# PLUGINS as the mirror of every repository, under the id the build above fetched its plugins
# by (an offline Maven serves an artifact only to the repository it came from).
set(home "${WORK}/home")
set(fresh "${WORK}/fresh-repository")
file(COPY "${local}/" DESTINATION "${fresh}")
file(REMOVE_RECURSE "${fresh}/${GROUP_PATH}")
file(WRITE "${home}/.m2/settings.xml"
  "<settings>\n  <localRepository>${fresh}</localRepository>\n  <offline>true</offline>\n"
  "  <mirrors><mirror><id>debian</id><mirrorOf>*</mirrorOf><url>file://${PLUGINS}</url></mirror></mirrors>\n"
  "</settings>\n")
file(WRITE "${WORK}/install.sh" "${install_command}")
get_filename_component(mvn_bin "${MVN}" DIRECTORY)
get_filename_component(java_bin "${JAVA}" DIRECTORY)
get_filename_component(release_tree "${REPOSITORY}/../.." ABSOLUTE)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "MAVEN_OPTS=-Duser.home=${home}" "PATH=${mvn_bin}:${java_bin}:$ENV{PATH}"
          bash -eu "${WORK}/install.sh"
  WORKING_DIRECTORY "${release_tree}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The install command of ${DOCS} failed offline (${result}):\n${install_command}\n${output}")
endif()
set(installed "${fresh}/${GROUP_PATH}/${ARTIFACT}/${VERSION}/${ARTIFACT}-${VERSION}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${installed}.jar" "${released}" RESULT_VARIABLE differ)
if(NOT differ EQUAL 0 OR NOT EXISTS "${installed}.pom")
  message(FATAL_ERROR "The install command did not put the release's jar and POM into ${fresh}:\n${output}")
endif()
message(STATUS "The install command of ${DOCS}, offline, installed ${COORDINATES}")
