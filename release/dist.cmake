# cmake -DDIST=<dist> -DGROUP=<group id> -DARTIFACT=<artifact id> -DVERSION=<version> -DJAR=<jar>
#       -DSOURCES=<sources jar> -DPOM=<pom> -DEPOCH=<seconds> -DSUMMED=<name>;... -P dist.cmake
#
# DIST/maven/, a Maven repository as a repository manager serves it: <group as folders>/<artifact>/
# <version>/ with the jar, its POM and its sources jar, and <group>/<artifact>/maven-metadata.xml;
# beside each file its .md5 and .sha1 (what Maven and Gradle check), .sha256 and .sha512. Then
# DIST/SHA256SUMS over the SUMMED files, as sha256sum writes it (`sha256sum -c SHA256SUMS`).
cmake_minimum_required(VERSION 3.25)
foreach(setting DIST GROUP ARTIFACT VERSION JAR SOURCES POM EPOCH SUMMED)
  if("${${setting}}" STREQUAL "")
    message(FATAL_ERROR "dist.cmake needs -D${setting}=...")
  endif()
endforeach()
string(REPLACE "." "/" group_path "${GROUP}")
set(artifact_dir "${DIST}/maven/${group_path}/${ARTIFACT}")
set(version_dir "${artifact_dir}/${VERSION}")
file(REMOVE_RECURSE "${DIST}/maven")
file(MAKE_DIRECTORY "${version_dir}")

# _with_digests(FILE): the four digest files beside FILE.
function(_with_digests FILE)
  foreach(algorithm MD5 SHA1 SHA256 SHA512)
    file(${algorithm} "${FILE}" digest)
    string(TOLOWER "${algorithm}" extension)
    file(WRITE "${FILE}.${extension}" "${digest}")
  endforeach()
endfunction()

set(base "${version_dir}/${ARTIFACT}-${VERSION}")
file(COPY_FILE "${JAR}" "${base}.jar")
file(COPY_FILE "${SOURCES}" "${base}-sources.jar")
file(COPY_FILE "${POM}" "${base}.pom")
foreach(file "${base}.jar" "${base}-sources.jar" "${base}.pom")
  _with_digests("${file}")
endforeach()

set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
string(TIMESTAMP updated "%Y%m%d%H%M%S" UTC)
file(WRITE "${artifact_dir}/maven-metadata.xml"
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
  "<metadata>\n"
  "  <groupId>${GROUP}</groupId>\n"
  "  <artifactId>${ARTIFACT}</artifactId>\n"
  "  <versioning>\n"
  "    <latest>${VERSION}</latest>\n"
  "    <release>${VERSION}</release>\n"
  "    <versions>\n"
  "      <version>${VERSION}</version>\n"
  "    </versions>\n"
  "    <lastUpdated>${updated}</lastUpdated>\n"
  "  </versioning>\n"
  "</metadata>\n")
_with_digests("${artifact_dir}/maven-metadata.xml")

set(lines "")
foreach(name IN LISTS SUMMED)
  file(SHA256 "${DIST}/${name}" hash)
  string(APPEND lines "${hash}  ${name}\n")
endforeach()
file(WRITE "${DIST}/SHA256SUMS" "${lines}")
