# cmake -DDIST=<dist> -DGROUP=<group id> -DVERSION=<version> -DJAR=<jar> -DSOURCES=<sources jar>
#       -DPOM=<pom> -DEPOCH=<seconds> -DSUMMED=<name>;... -P dist.cmake
# DIST/maven/, a Maven repository as a repository manager serves it (<group as folders>/tallyvane/
# <version>/ with the jar, its POM and sources jar, and maven-metadata.xml), each file with its .md5
# and .sha1 (what Maven and Gradle check), .sha256 and .sha512; then DIST/SHA256SUMS over SUMMED,
# as sha256sum writes it.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "." "/" group "${GROUP}")
set(artifact "${DIST}/maven/${group}/tallyvane")
set(base "${artifact}/${VERSION}/tallyvane-${VERSION}")
file(REMOVE_RECURSE "${DIST}/maven")
file(MAKE_DIRECTORY "${artifact}/${VERSION}")
file(COPY_FILE "${JAR}" "${base}.jar")
file(COPY_FILE "${SOURCES}" "${base}-sources.jar")
file(COPY_FILE "${POM}" "${base}.pom")
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
string(TIMESTAMP updated "%Y%m%d%H%M%S" UTC)
file(WRITE "${artifact}/maven-metadata.xml" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<metadata>
  <groupId>${GROUP}</groupId>
  <artifactId>tallyvane</artifactId>
  <versioning>
    <latest>${VERSION}</latest>
    <release>${VERSION}</release>
    <versions>
      <version>${VERSION}</version>
    </versions>
    <lastUpdated>${updated}</lastUpdated>
  </versioning>
</metadata>
")
foreach(file "${base}.jar" "${base}-sources.jar" "${base}.pom" "${artifact}/maven-metadata.xml")
  foreach(algorithm MD5 SHA1 SHA256 SHA512)
    file(${algorithm} "${file}" digest)
    string(TOLOWER "${algorithm}" extension)
    file(WRITE "${file}.${extension}" "${digest}")
  endforeach()
endforeach()
set(lines "")
foreach(name IN LISTS SUMMED)
  file(SHA256 "${DIST}/${name}" hash)
  string(APPEND lines "${hash}  ${name}\n")
endforeach()
file(WRITE "${DIST}/SHA256SUMS" "${lines}")
