# The build machine's tools for a cross build (Windows, aarch64 Linux): tallyvane-gen, which
# writes the cross-built library's shares and table, and the plaintext scan, key search and
# tallyvane-elf that check it. The cross build's own programs run only on the target, so the
# tools come from TALLYVANE_HOST_TOOLS, the tools/ folder of a build of this project for the build machine (a
# release hands over its own), or else from such a build configured in host/tools of this tree
# and brought up to date on every build of what uses it. The tools take every key from a key
# file, so one build of them serves every key.
#
# tallyvane_cross_host_tools()             the target tallyvane_host_tools, made once
# tallyvane_host_program(VAR PROGRAM)      VAR = the file of that tool
# TALLYVANE_HOST_CXX_COMPILER picks the build machine's compiler (empty: CMake's default).
include_guard(GLOBAL)

set(TALLYVANE_HOST_TOOLS "" CACHE PATH
    "The build machine's tools/ folder of this project for a cross build (empty: built in host/tools)")
set(TALLYVANE_HOST_CXX_COMPILER "" CACHE FILEPATH
    "C++ compiler for the build machine's tools of a cross build (empty: CMake's default)")
mark_as_advanced(TALLYVANE_HOST_TOOLS TALLYVANE_HOST_CXX_COMPILER)
set(_tallyvane_host_programs tallyvane-gen tallyvane_scan_plaintext tallyvane_key_search tallyvane-elf)

# tallyvane_configure_build(DIR WHAT <cache settings>...): configures this project in DIR, a
# build of its own (Release, no benchmarks or fuzzers), with the settings given; stops the
# configure step with WHAT and the output when that fails. The environment's compiler settings
# (CC, CXX, CXXFLAGS, LDFLAGS, CMAKE_TOOLCHAIN_FILE) are not passed on.
function(tallyvane_configure_build DIR WHAT)
  set(make_program)
  if(CMAKE_MAKE_PROGRAM)
    set(make_program "-DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}")
  endif()
  message(STATUS "Configuring ${WHAT} in ${DIR}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=CC --unset=CXX --unset=CXXFLAGS --unset=LDFLAGS
            --unset=CMAKE_TOOLCHAIN_FILE
            "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${DIR}" -G "${CMAKE_GENERATOR}"
            ${make_program}
            -DCMAKE_BUILD_TYPE=Release
            -DTALLYVANE_BUILD_BENCHMARKS=OFF
            -DTALLYVANE_BUILD_FUZZERS=OFF
            ${ARGN}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Configuring ${WHAT} in ${DIR} failed:\n${output}")
  endif()
endfunction()

# tallyvane_build_target(NAME DIR WHAT TARGETS <target>... [BYPRODUCTS <file>...]): a custom
# target NAME that brings the targets of the build in DIR up to date.
function(tallyvane_build_target NAME DIR WHAT)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "TARGETS;BYPRODUCTS")
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    # $(MAKE) marks a recursive make, which shares the parent's job slots (as ExternalProject
    # does); `cmake --build` would run a make of its own at one job. Not VERBATIM, or the
    # $ would be escaped.
    add_custom_target(${NAME}
      COMMAND $(MAKE) -C "${DIR}" ${arg_TARGETS}
      BYPRODUCTS ${arg_BYPRODUCTS}
      COMMENT "Building ${WHAT}")
  else()
    add_custom_target(${NAME}
      COMMAND "${CMAKE_COMMAND}" --build "${DIR}" --config Release --target ${arg_TARGETS}
      BYPRODUCTS ${arg_BYPRODUCTS}
      COMMENT "Building ${WHAT}"
      VERBATIM)
  endif()
endfunction()

function(tallyvane_cross_host_tools)
  if(TARGET tallyvane_host_tools)
    return()
  endif()
  if(TALLYVANE_HOST_TOOLS)
    # Built by whoever handed them over, before this tree builds.
    add_custom_target(tallyvane_host_tools)
    set_property(GLOBAL PROPERTY TALLYVANE_HOST_TOOLS_DIR "${TALLYVANE_HOST_TOOLS}")
    return()
  endif()
  set(dir "${CMAKE_BINARY_DIR}/host/tools")
  set(compiler)
  if(TALLYVANE_HOST_CXX_COMPILER)
    set(compiler "-DCMAKE_CXX_COMPILER=${TALLYVANE_HOST_CXX_COMPILER}")
  endif()
  tallyvane_configure_build("${dir}" "the build machine's tools" ${compiler}
    "-DTALLYVANE_STRINGS_FILE=${TALLYVANE_STRINGS_FILE}" "-DTALLYVANE_SECRET_BYTES=${TALLYVANE_SECRET_BYTES}"
    -DTALLYVANE_BUILD_TESTS=OFF)
  list(TRANSFORM _tallyvane_host_programs PREPEND "${dir}/tools/" OUTPUT_VARIABLE byproducts)
  tallyvane_build_target(tallyvane_host_tools "${dir}" "the build machine's tools"
    TARGETS ${_tallyvane_host_programs} BYPRODUCTS ${byproducts})
  set_property(GLOBAL PROPERTY TALLYVANE_HOST_TOOLS_DIR "${dir}/tools")
endfunction()

function(tallyvane_host_program VAR PROGRAM)
  if(NOT PROGRAM IN_LIST _tallyvane_host_programs)
    message(FATAL_ERROR "${PROGRAM} is not one of the build machine's tools: ${_tallyvane_host_programs}")
  endif()
  tallyvane_cross_host_tools()
  get_property(dir GLOBAL PROPERTY TALLYVANE_HOST_TOOLS_DIR)
  set(${VAR} "${dir}/${PROGRAM}" PARENT_SCOPE)
endfunction()
