# cmake -DJAVA=<java> -DJAR_TOOL=<jar> -DPACK=<tallyvane-pack.jar> -DWORK=<folder> -P pack.cmake
#
# tallyvane.tools.Pack, which packs every jar of the build: the same files give the same bytes
# whatever the machine's time zone and the files' own times; the natives are stored (their bytes
# stand in the jar as they are), the rest deflated; the manifest comes first, then every entry in
# name order with its folders; each native's length and SHA-256 stand in its own manifest section,
# and no other entry has one; and a folder with no file, a missing input or two files for one
# entry stop it, naming the path, with no jar left behind.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/expect_output.cmake")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/classes/util/inner" "${WORK}/empty/util")
string(REPEAT "a line that deflates well\n" 40 text)
file(WRITE "${WORK}/classes/util/B.class" "${text}")
file(WRITE "${WORK}/classes/util/inner/A.class" "${text}A")
string(REPEAT "a library that deflates well too\n" 40 library)
file(WRITE "${WORK}/library.so" "${library}")
file(WRITE "${WORK}/manifest" "Automatic-Module-Name: tallyvane\n")
set(inputs --manifest "${WORK}/manifest" "${WORK}/classes|util" "META-INF/LICENSE=${WORK}/manifest"
  "tallyvane/natives/a-row/library.so=${WORK}/library.so")

# pack(JAR ZONE input...): RESULT and ERRORS of packing JAR in a JVM whose time zone is ZONE.
function(pack JAR ZONE)
  execute_process(COMMAND "${JAVA}" "-Duser.timezone=${ZONE}" -cp "${PACK}" tallyvane.tools.Pack jar "${JAR}" 1700000001 ${ARGN}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  set(RESULT "${result}" PARENT_SCOPE)
  set(ERRORS "${errors}" PARENT_SCOPE)
endfunction()

pack("${WORK}/utc.jar" UTC ${inputs})
if(NOT RESULT EQUAL 0)
  message(FATAL_ERROR "Pack failed (${RESULT}):\n${ERRORS}")
endif()
file(TOUCH "${WORK}/classes/util/B.class" "${WORK}/library.so")
pack("${WORK}/kiritimati.jar" Pacific/Kiritimati ${inputs})
file(SHA256 "${WORK}/utc.jar" first)
file(SHA256 "${WORK}/kiritimati.jar" second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "The same files packed in another time zone, touched, give other bytes")
endif()

file(READ "${WORK}/utc.jar" jar HEX)
foreach(case "library.so|stored" "classes/util/B.class|deflated")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 file)
  list(GET case 1 how)
  file(READ "${WORK}/${file}" bytes HEX)
  # A stored file's bytes stand in the jar as they are; a deflated one's do not.
  if(how STREQUAL "stored")
    expect_in("${jar}" "The jar" NAMED "${file} stored" "${bytes}")
  else()
    expect_not_in("${jar}" "The jar" NAMED "${file} as it is, not deflated" "${bytes}")
  endif()
endforeach()

execute_process(COMMAND "${JAR_TOOL}" --list --file "${WORK}/utc.jar" OUTPUT_VARIABLE listed RESULT_VARIABLE result)
set(expected "META-INF/\nMETA-INF/MANIFEST.MF\nMETA-INF/LICENSE\ntallyvane/\ntallyvane/natives/
tallyvane/natives/a-row/\ntallyvane/natives/a-row/library.so\nutil/\nutil/B.class\nutil/inner/
util/inner/A.class\n")
if(NOT result EQUAL 0 OR NOT listed STREQUAL expected)
  message(FATAL_ERROR "The jar lists\n${listed}instead of\n${expected}")
endif()

# The record the loader checks the unpacked library against, as the manifest's own lines.
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${WORK}/utc.jar" META-INF/MANIFEST.MF WORKING_DIRECTORY "${WORK}")
file(READ "${WORK}/META-INF/MANIFEST.MF" manifest)
# Lines of the manifest format: CRLF ends, and a long value goes on after a newline and a space.
string(REPLACE "\r\n" "\n" manifest "${manifest}")
string(REPLACE "\n " "" manifest "${manifest}")
file(SIZE "${WORK}/library.so" length)
file(SHA256 "${WORK}/library.so" sha256)
expect_in("${manifest}" "The manifest"
  "\n\nName: tallyvane/natives/a-row/library.so\nTallyvane-Length: ${length}\nTallyvane-SHA-256: ${sha256}\n")
string(REGEX MATCHALL "\nName: [^\n]*" sections "${manifest}")
list(LENGTH sections count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "The manifest does not record the native's length ${length} and SHA-256 ${sha256} alone:\n${manifest}")
endif()

# refused(MESSAGE input...): packing the inputs fails, saying MESSAGE, and leaves no jar.
function(refused MESSAGE)
  pack("${WORK}/refused.jar" UTC ${ARGN})
  if(RESULT EQUAL 0 OR EXISTS "${WORK}/refused.jar" OR EXISTS "${WORK}/refused.jar.part")
    message(FATAL_ERROR "Packing ${ARGN}: exit ${RESULT}, \"${ERRORS}\", expected a refusal saying \"${MESSAGE}\" and no jar")
  endif()
  expect_in("${ERRORS}" "The refusal of packing ${ARGN}" "${MESSAGE}")
endfunction()
refused("no file under ${WORK}/empty/util" "${WORK}/empty|util")
refused("no file ${WORK}/missing.class" "util/C.class=${WORK}/missing.class")
refused("two files for util/B.class" "${WORK}/classes|util" "util/B.class=${WORK}/library.so")
message(STATUS "Pack: the same bytes in any time zone, the natives stored, in name order, refusals named")
