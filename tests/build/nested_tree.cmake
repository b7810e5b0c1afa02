# Helpers of the build tests: a tree of this project (SOURCE_DIR) configured and built with the
# generator and compiler of the tree that runs the test, without its tests.

# nested_configure(DIR RESULT OUTPUT [-D...]...): configures DIR afresh.
function(nested_configure DIR RESULT OUTPUT)
  file(REMOVE_RECURSE "${DIR}")
  set(make_program)
  if(MAKE_PROGRAM)
    set(make_program "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${DIR}" -G "${GENERATOR}" ${make_program}
            "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" -DTALLYVANE_BUILD_TESTS=OFF ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${RESULT} "${result}" PARENT_SCOPE)
  set(${OUTPUT} "${output}" PARENT_SCOPE)
endfunction()

# nested_reconfigure(DIR [-D...]...): configures DIR again with changed settings; must pass.
function(nested_reconfigure DIR)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${DIR}" ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Configuring ${DIR} again failed:\n${output}")
  endif()
endfunction()

# nested_build(DIR TARGET RESULT OUTPUT): builds TARGET in DIR.
function(nested_build DIR TARGET RESULT OUTPUT)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${DIR}" --target ${TARGET} --parallel 3
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${RESULT} "${result}" PARENT_SCOPE)
  set(${OUTPUT} "${output}" PARENT_SCOPE)
endfunction()

# expect_in, expect_not_in, FLAT where CMake's messages are read: it wraps them by line length.
include("${CMAKE_CURRENT_LIST_DIR}/../support/expect_output.cmake")

# write_strings_file(FILE SECRET): a servable strings file whose entry 0 is SECRET.
function(write_strings_file FILE SECRET)
  file(WRITE "${FILE}" "0=${SECRET}\n1=(Ljava/lang/String;)Ljava/lang/String;\n"
                       "2=java/lang/System\n3=getProperty\n4=sun.java.command\n"
                       "5=com.example.vendor.Main\n")
endfunction()
