# cmake -DJAVAC=<javac> -DJAR_TOOL=<jar> -DTALLYVANE_JAR=<jar> -DMODULE=<name>
#       -DSOURCES=<module-info.java;...> -DWORK=<folder> -DOUTPUT=<jar> -P merge_module.cmake
#
# What docs/shipping.md tells a modular application to do: compile its module against the tallyvane
# jar patched into it, then pack its classes with the jar's util classes and natives into one
# modular jar, since the package util cannot be split between two modules.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/classes" "${WORK}/tallyvane")
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result WORKING_DIRECTORY "${WORK}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "merge_module.cmake: ${ARGN} failed (${result})")
  endif()
endfunction()
run("${JAVAC}" --release 11 -Xlint:all -Werror -d classes "--patch-module" "${MODULE}=${TALLYVANE_JAR}" ${SOURCES})
run("${CMAKE_COMMAND}" -E chdir tallyvane "${JAR_TOOL}" --extract --file "${TALLYVANE_JAR}" util tallyvane)
run("${JAR_TOOL}" --create --file "${OUTPUT}" -C classes . -C tallyvane util -C tallyvane tallyvane)
