# A jar of natives as the loader finds them, for the release, the bench and the JVM tests: each
# library under tallyvane/natives/<its platform's LIBRARY in the table>, stored (inflating one
# costs the first request more than it saves), the rest deflated. The same files give the same
# bytes: entries go in sorted by name, each stamped with EPOCH, not the files' own times.
#
# tallyvane_natives_jar(JAR STAGE <folder> [LIBRARIES <platform> <file>...] [FILES <entry> <file>...]
#                       [ENTRIES <folder>|<path>...] [MANIFEST <file>] [EPOCH <seconds>] [DEPENDS <dep>...])
#   The command that packs JAR from STAGE/tallyvane (where LIBRARIES are copied, or already
#   are), the FILES copied into STAGE and the ENTRIES.
# cmake -DJAR_TOOL=<jar> -DOUTPUT=<jar> [-DMANIFEST=<file>] -DEPOCH=<seconds>
#       -DENTRIES=<folder>|<path>;... [-DNATIVES=<folder>] -P NativesJar.cmake
#   Every file under each ENTRIES' <folder>/<path> deflated, and under NATIVES/tallyvane stored.
if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(TALLYVANE_PACK_JAR "${CMAKE_CURRENT_LIST_FILE}")
  function(tallyvane_natives_jar JAR)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "STAGE;MANIFEST;EPOCH" "LIBRARIES;FILES;ENTRIES;DEPENDS")
    while(arg_LIBRARIES)
      list(POP_FRONT arg_LIBRARIES platform file)
      list(APPEND arg_FILES "tallyvane/natives/${TALLYVANE_PLATFORM_${platform}_LIBRARY}" "${file}")
    endwhile()
    set(copies)
    while(arg_FILES)
      list(POP_FRONT arg_FILES entry file)
      string(REGEX REPLACE "/.*" "" top "${entry}")
      if(NOT top STREQUAL "tallyvane" AND NOT "${arg_STAGE}|${top}" IN_LIST arg_ENTRIES)
        # Emptied first, so that a file no longer given is no longer packed.
        list(APPEND arg_ENTRIES "${arg_STAGE}|${top}")
        list(APPEND copies COMMAND "${CMAKE_COMMAND}" -E rm -rf "${arg_STAGE}/${top}")
      endif()
      list(APPEND copies COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${arg_STAGE}/${entry}")
      list(APPEND arg_DEPENDS "${file}")
    endwhile()
    if(NOT arg_EPOCH)
      set(arg_EPOCH 315532802)
    endif()
    list(JOIN arg_ENTRIES "$<SEMICOLON>" entries)
    add_custom_command(OUTPUT "${JAR}" ${copies}
      COMMAND "${CMAKE_COMMAND}" "-DJAR_TOOL=${Java_JAR_EXECUTABLE}" "-DOUTPUT=${JAR}" "-DMANIFEST=${arg_MANIFEST}"
              "-DEPOCH=${arg_EPOCH}" "-DENTRIES=${entries}" "-DNATIVES=${arg_STAGE}" -P "${TALLYVANE_PACK_JAR}"
      DEPENDS ${arg_DEPENDS} ${arg_MANIFEST} "${TALLYVANE_PACK_JAR}"
      COMMENT "Packing ${JAR}"
      VERBATIM)
  endfunction()
  return()
endif()

set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
string(TIMESTAMP date "%Y-%m-%dT%H:%M:%SZ" UTC)
# _pack_arguments(VAR ROOTS): -C <folder> <file> for every file of ROOTS, sorted by name.
function(_pack_arguments VAR ROOTS)
  set(arguments)
  foreach(root IN LISTS ROOTS)
    string(REPLACE "|" ";" root "${root}")
    list(GET root 0 folder)
    list(GET root 1 path)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/${path}/*")
    if(NOT files)
      message(FATAL_ERROR "NativesJar.cmake: nothing under ${folder}/${path}")
    endif()
    list(SORT files)
    foreach(file IN LISTS files)
      list(APPEND arguments -C "${folder}" "${file}")
    endforeach()
  endforeach()
  set(${VAR} "${arguments}" PARENT_SCOPE)
endfunction()

file(REMOVE "${OUTPUT}")
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
set(manifest --no-manifest)
if(MANIFEST)
  set(manifest --manifest "${MANIFEST}")
endif()
_pack_arguments(entries "${ENTRIES}")
execute_process(COMMAND "${JAR_TOOL}" --create ${manifest} "--date=${date}" --file "${OUTPUT}" ${entries}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(result EQUAL 0 AND IS_DIRECTORY "${NATIVES}/tallyvane")
  _pack_arguments(stored "${NATIVES}|tallyvane")
  execute_process(COMMAND "${JAR_TOOL}" --update --no-compress "--date=${date}" --file "${OUTPUT}" ${stored}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
endif()
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "packing ${OUTPUT} failed:\n${errors}")
endif()
