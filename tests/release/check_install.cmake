# cmake -DTREE=<release tree> -DPREFIX=<folder> -DJAR=<dist jar> -DINSPECT=<tallyvane-elf>
#       -P check_install.cmake
# `cmake --install TREE --prefix PREFIX --strip` puts exactly the library under lib/,
# tallyvane-gen under bin/ and the release jar (the very file in dist/) under share/java/,
# and nothing it installs keeps a symbol table or debug sections.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${TREE}" --prefix "${PREFIX}" --strip
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
get_filename_component(jar_name "${JAR}" NAME)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
set(expected bin/tallyvane-gen lib/libtallyvane.so "share/java/${jar_name}")
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "The install tree holds [${installed}], expected [${expected}]")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${PREFIX}/share/java/${jar_name}" "${JAR}" RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "share/java/${jar_name} is not dist/${jar_name}")
endif()
foreach(binary bin/tallyvane-gen lib/libtallyvane.so)
  execute_process(COMMAND "${INSPECT}" check "${PREFIX}/${binary}" --stripped
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${output}")
  endif()
endforeach()
message(STATUS "install tree: ${expected}, stripped")
