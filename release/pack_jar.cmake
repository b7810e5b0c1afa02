# cmake -DJAR_TOOL=<jar> -DOUTPUT=<file.jar> [-DMANIFEST=<manifest>] -DEPOCH=<seconds>
#       -DENTRIES=<folder>|<path>;... [-DSTORED=<folder>|<path>;...] -P pack_jar.cmake
#
# Packs OUTPUT from every file under each <folder>/<path>, entered as <path>/..., the ENTRIES
# deflated and the STORED ones stored as they are. The same files give the same bytes: the
# entries go in by name, in sorted order (not the file system's), each stamped with EPOCH
# (the release's SOURCE_DATE_EPOCH) rather than the time the files were written.
cmake_minimum_required(VERSION 3.25)
foreach(setting JAR_TOOL OUTPUT EPOCH ENTRIES)
  if("${${setting}}" STREQUAL "")
    message(FATAL_ERROR "pack_jar.cmake needs -D${setting}=...")
  endif()
endforeach()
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
      message(FATAL_ERROR "pack_jar.cmake: nothing under ${folder}/${path}")
    endif()
    list(SORT files)
    foreach(file IN LISTS files)
      list(APPEND arguments -C "${folder}" "${file}")
    endforeach()
  endforeach()
  set(${VAR} "${arguments}" PARENT_SCOPE)
endfunction()

file(REMOVE "${OUTPUT}")
set(manifest --no-manifest)
if(MANIFEST)
  set(manifest --manifest "${MANIFEST}")
endif()
_pack_arguments(entries "${ENTRIES}")
if(STORED)
  _pack_arguments(stored "${STORED}")
endif()
execute_process(COMMAND "${JAR_TOOL}" --create ${manifest} "--date=${date}" --file "${OUTPUT}" ${entries}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(result EQUAL 0 AND STORED)
  execute_process(COMMAND "${JAR_TOOL}" --update --no-compress "--date=${date}" --file "${OUTPUT}" ${stored}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
endif()
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "packing ${OUTPUT} failed:\n${errors}")
endif()
