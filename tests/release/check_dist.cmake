# cmake -DJAR=<dist jar> -DDIST=<dist/> -DPLATFORMS=<platform>/<file>;... -DVERSION=<version>
#       -DWORK=<folder> [-DPINNED=1] -P check_dist.cmake
# dist/ as a vendor receives it: the jar holds util.VekNativeService and each platform's
# library under tallyvane/natives/, byte for byte the loose one, and nothing else (no
# util/Utils, the application's own class) but the licence and the shrinkers' rules; its manifest
# names the library, its module name and VERSION;
# SHA256SUMS covers exactly the jar and the loose libraries, with their hashes.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${JAR}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${JAR}")
endif()
set(faults "")

file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${WORK}" "${WORK}/*")
set(expected META-INF/MANIFEST.MF META-INF/LICENSE META-INF/proguard/tallyvane.pro
  util/VekNativeService.class util/NativeLoader.class)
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

# A pinned release marks its jar to load only the natives it carries; an unpinned one does not.
set(mark "Tallyvane-Natives: carried only")
if(PINNED AND NOT mark IN_LIST manifest)
  string(APPEND faults "\n  the pinned release's manifest lacks \"${mark}\"")
elseif(NOT PINNED AND "${manifest}" MATCHES "Tallyvane-Natives")
  string(APPEND faults "\n  the unpinned release's manifest marks it: ${manifest}")
endif()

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
set(shipped "${jar_name}" ${PLATFORMS})
list(SORT summed)
list(SORT shipped)
if(NOT summed STREQUAL shipped)
  string(APPEND faults "\n  SHA256SUMS covers [${summed}], expected [${shipped}]")
endif()

if(faults)
  message(FATAL_ERROR "dist/ is not what ships:${faults}")
endif()
message(STATUS "dist/: ${jar_name} with ${PLATFORMS}, SHA256SUMS over all")
