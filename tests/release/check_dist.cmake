# cmake -DJAR=<dist jar> -DSERVICE_JAR=<tallyvane-service.jar> -DDIST=<dist/>
#       -DPLATFORMS=<platform>/<file>;... -DVERSION=<version>
#       -DMAVEN=<file of dist/maven/>;... -DCOORDINATES=<group:artifact:version>
#       -DWORK=<folder> [-DPINNED=1] -P check_dist.cmake
# dist/ as a vendor receives it: the jar holds util.VekNativeService with its loader (the classes
# of SERVICE_JAR) and each platform's library under tallyvane/natives/, byte for byte the loose
# one, and nothing else (no
# util/Utils, the application's own class) but the licence, the shrinkers' rules and its POM
# (META-INF/maven/<group>/<artifact>/, as Maven-built jars carry it); its manifest names the
# library, its module name and VERSION; dist/maven/ is a Maven repository of the same jar, the POM
# and the sources jar, each with the digests beside it;
# SHA256SUMS covers exactly the jar, the loose libraries and the Maven repository, with their hashes.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${JAR}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${JAR}")
endif()
set(faults "")

file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${WORK}" "${WORK}/*")
string(REPLACE ":" ";" coordinates "${COORDINATES}")
list(GET coordinates 0 group)
list(GET coordinates 1 artifact)
set(pom_entry "META-INF/maven/${group}/${artifact}")
# The service's classes, as its own jar holds them.
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${SERVICE_JAR}" OUTPUT_VARIABLE classes RESULT_VARIABLE result)
string(REGEX MATCHALL "util/[^\n]+\\.class" classes "${classes}")
if(NOT result EQUAL 0 OR NOT "util/VekNativeService.class" IN_LIST classes)
  message(FATAL_ERROR "cannot list the classes of ${SERVICE_JAR}")
endif()
set(expected META-INF/MANIFEST.MF META-INF/LICENSE META-INF/proguard/tallyvane.pro
  ${classes} "${pom_entry}/pom.xml" "${pom_entry}/pom.properties")
foreach(platform_file IN LISTS PLATFORMS)
  list(APPEND expected "tallyvane/natives/${platform_file}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                  "${WORK}/tallyvane/natives/${platform_file}" "${DIST}/${platform_file}" RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    string(APPEND faults "\n  the jar's ${platform_file} is not the loose one in dist/")
  endif()
endforeach()
list(SORT entries)
list(SORT expected)
if(NOT entries STREQUAL expected)
  string(APPEND faults "\n  the jar holds [${entries}], expected [${expected}]")
endif()

file(STRINGS "${WORK}/META-INF/MANIFEST.MF" manifest)
foreach(attribute "Implementation-Title: tallyvane" "Implementation-Version: ${VERSION}"
                  "Automatic-Module-Name: tallyvane")
  if(NOT attribute IN_LIST manifest)
    string(APPEND faults "\n  the manifest lacks \"${attribute}\"")
  endif()
endforeach()

#       -DMAVEN=<file of dist/maven/>;... -DCOORDINATES=<group:artifact:version>
#       -DWORK=<folder> [-DPINNED=1] -P check_dist.cmake

file(STRINGS "${DIST}/SHA256SUMS" sums)
get_filename_component(jar_name "${JAR}" NAME)
set(summed)
foreach(line IN LISTS sums)
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    string(APPEND faults "\n  SHA256SUMS line \"${line}\" is not <sha256>  <file>")
    continue()
  endif()
  set(name "${CMAKE_MATCH_2}")
  file(SHA256 "${DIST}/${name}" hash)
  if(NOT hash STREQUAL CMAKE_MATCH_1)
    string(APPEND faults "\n  SHA256SUMS has another hash for ${name}")
  endif()
  list(APPEND summed "${name}")
endforeach()
set(shipped "${jar_name}" ${PLATFORMS} ${MAVEN})
list(SORT summed)
list(SORT shipped)
if(NOT summed STREQUAL shipped)
  string(APPEND faults "\n  SHA256SUMS covers [${summed}], expected [${shipped}]")
endif()

if(faults)
  message(FATAL_ERROR "dist/ is not what ships:${faults}")
endif()
message(STATUS "dist/: ${jar_name} with ${PLATFORMS}, SHA256SUMS over all")
