# Two builds of one source from two random files (tests: off, the shipped library alone), a key
# of a vendor each and the same strings file, and the model of a script written against the first
# run unchanged on the second (cross_build.cpp): it must work on the first and get nothing from
# the second. Both at the capacity of entry 0 the model is compiled for (SECRET_BYTES).
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/nested_tree.cmake")

if(NOT SECRET_BYTES)
  message(FATAL_ERROR "cross_build.cmake needs -DSECRET_BYTES=<the model's TALLYVANE_SECRET_BYTES>")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(strings "${SOURCE_DIR}/config/strings.txt")
set(model_arguments "${strings}")
foreach(build a b)
  set(tree "${WORK}/${build}")
  # The build's random bytes, as a vendor keeps them for a reproducible release.
  set(random "${WORK}/shares_${build}.random")
  file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/shares_${build}.random" "${random}")
  file(CHMOD "${random}" PERMISSIONS OWNER_READ OWNER_WRITE)
  nested_configure("${tree}" result output -DCMAKE_BUILD_TYPE=Release
    "-DTALLYVANE_LIBRARY_KEY_FILE=${KEY_${build}}" "-DTALLYVANE_STRINGS_FILE=${strings}"
    "-DTALLYVANE_SHARES_FILE=${random}" "-DTALLYVANE_SECRET_BYTES=${SECRET_BYTES}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Configuring build ${build} failed:\n${output}")
  endif()
  nested_build("${tree}" tallyvane result output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Building build ${build} failed:\n${output}")
  endif()
  list(APPEND model_arguments "${KEY_${build}}" "${random}" "${tree}/service/libtallyvane.so")
endforeach()

execute_process(COMMAND "${MODEL}" ${model_arguments} RESULT_VARIABLE result OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The script of build a got something from build b (${result})")
endif()
