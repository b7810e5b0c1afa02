# cmake -DSOURCE_DIR=<source tree> -P folder_includes.cmake
#
# Which folder's code may include which: the shipped library's folders (cipher/, store/,
# service/) reach nothing the build runs, the build-time code (generator/) nothing that judges
# what it made, and no folder includes a program's own parts (tools/). A rule here is what a
# move of a file between folders has to keep.
cmake_minimum_required(VERSION 3.25)
set(may_include_cipher cipher)
set(may_include_store cipher store)
set(may_include_service cipher store service)
set(may_include_generator cipher store generator)
set(may_include_shipped cipher store generator shipped)
set(may_include_tools cipher store generator shipped tools)

set(faults "")
foreach(folder cipher store service generator shipped tools)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h"
    "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.c")
  foreach(source IN LISTS sources)
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*$" "\\1" included "${line}")
      if(NOT included IN_LIST may_include_${folder})
        string(APPEND faults "\n  ${source} includes ${included}/ (${folder}/ may include: ${may_include_${folder}})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "a folder includes one it may not:${faults}")
endif()
