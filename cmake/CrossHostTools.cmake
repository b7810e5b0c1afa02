# The build machine's tools for a cross build (Windows, aarch64 Linux).
#
# The cross build's own programs (tallyvane-gen among them) run only on the target, but the
# embedded table has to be written while building, and the library's tests look at it with tools
# of the build machine. So the cross build configures this same project a second time, for the
# build machine, in a folder of its own tree, and builds the few targets it needs from there.
# A host build is configured with the cross build (the configure step runs it again each time)
# and its targets are brought up to date on every build of the targets that use them.
#
# The key reaches a host build as the key file its LibraryKey.cmake reads when
# TALLYVANE_LIBRARY_KEY is empty (library_key.hex in its tree, readable by its owner only), never
# on a command line or in its cache. For the shipped library that is this tree's key, so the
# library and the host generator's output agree for the same strings file.
#
# tallyvane_cross_host_build(NAME (KEY <32 hex digits> | KEY_OF_THIS_BUILD) STRINGS_FILE <file>
#                              [PROGRAMS <target>...] [LIBRARIES <target>...] [WITH_TESTS])
#   Configures the host build NAME (in <build tree>/host/NAME) with that key and strings file,
#   and makes a custom target NAME that builds the executables PROGRAMS and the shared libraries
#   LIBRARIES there. WITH_TESTS configures its tests too, for test tools such as the plaintext
#   scanner (the build machine then needs GoogleTest).
# tallyvane_cross_host_program(VAR NAME TARGET)   VAR = the file of executable TARGET of NAME
# tallyvane_cross_host_library(VAR NAME TARGET)   VAR = the file of shared library TARGET of NAME
#
# TALLYVANE_HOST_CXX_COMPILER picks the build machine's compiler (empty: CMake's default).

include_guard(GLOBAL)

set(TALLYVANE_HOST_CXX_COMPILER "" CACHE FILEPATH
    "C++ compiler for the build machine's tools of a cross build (empty: CMake's default)")
mark_as_advanced(TALLYVANE_HOST_CXX_COMPILER)

# tallyvane_hand_over_key(DIR [KEY <32 hex digits>]): writes the key (default: the one
# LibraryKey.cmake chose for this tree, the setting or else this tree's key file) as the key
# file of the build tree DIR, which that tree's configure reads when its TALLYVANE_LIBRARY_KEY
# is empty. Rewritten only when it changes, so the other tree rebuilds nothing for an unchanged key.
function(tallyvane_hand_over_key DIR)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "KEY" "")
  if(DEFINED arg_KEY)
    set(key "${arg_KEY}")
  else()
    tallyvane_key_of_this_tree(key)
  endif()
  tallyvane_check_key_hex(TALLYVANE_LIBRARY_KEY "${key}" 16)
  tallyvane_write_key_file("${DIR}/library_key.hex" "${key}")
endfunction()

# tallyvane_configure_build(DIR WHAT <cache settings>...): configures this project in DIR, a
# build of its own (Release, no benchmarks or fuzzers, the key from its key file), with the
# settings given; stops the configure step with WHAT and the output when that fails. The
# environment's compiler settings (CC, CXX, CXXFLAGS, LDFLAGS, CMAKE_TOOLCHAIN_FILE) are not
# passed on.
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
            -DTALLYVANE_LIBRARY_KEY=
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

function(tallyvane_cross_host_build NAME)
  cmake_parse_arguments(PARSE_ARGV 1 arg "KEY_OF_THIS_BUILD;WITH_TESTS" "KEY;STRINGS_FILE"
                        "PROGRAMS;LIBRARIES")
  set(targets ${arg_PROGRAMS} ${arg_LIBRARIES})
  if(arg_UNPARSED_ARGUMENTS OR NOT targets OR NOT arg_STRINGS_FILE
     OR (arg_KEY_OF_THIS_BUILD AND arg_KEY) OR (NOT arg_KEY_OF_THIS_BUILD AND NOT arg_KEY))
    message(FATAL_ERROR "tallyvane_cross_host_build(${NAME} (KEY <hex> | KEY_OF_THIS_BUILD) "
                        "STRINGS_FILE <file> [PROGRAMS <target>...] [LIBRARIES <target>...] [WITH_TESTS])")
  endif()
  get_filename_component(strings "${arg_STRINGS_FILE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(dir "${CMAKE_BINARY_DIR}/host/${NAME}")
  file(MAKE_DIRECTORY "${dir}")

  if(arg_KEY_OF_THIS_BUILD)
    tallyvane_hand_over_key("${dir}")
  else()
    tallyvane_hand_over_key("${dir}" KEY "${arg_KEY}")
  endif()

  set(tests OFF)
  if(arg_WITH_TESTS)
    set(tests ON)
  endif()
  set(compiler)
  if(TALLYVANE_HOST_CXX_COMPILER)
    set(compiler "-DCMAKE_CXX_COMPILER=${TALLYVANE_HOST_CXX_COMPILER}")
  endif()
  tallyvane_configure_build("${dir}" "the build machine's tools ${NAME}"
    ${compiler}
    "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${dir}/bin"
    "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=${dir}/bin"
    "-DCMAKE_LIBRARY_OUTPUT_DIRECTORY=${dir}/lib"
    "-DCMAKE_LIBRARY_OUTPUT_DIRECTORY_RELEASE=${dir}/lib"
    "-DTALLYVANE_STRINGS_FILE=${strings}"
    "-DTALLYVANE_HOST_CERTIFICATE=${TALLYVANE_HOST_CERTIFICATE}"
    -DTALLYVANE_BUILD_TESTS=${tests})

  set(byproducts)
  foreach(target IN LISTS arg_PROGRAMS)
    list(APPEND byproducts "${dir}/bin/${target}")
  endforeach()
  foreach(target IN LISTS arg_LIBRARIES)
    list(APPEND byproducts "${dir}/lib/lib${target}.so")
  endforeach()
  tallyvane_build_target(${NAME} "${dir}" "the build machine's tools ${NAME}: ${targets}"
    TARGETS ${targets} BYPRODUCTS ${byproducts})
  set_target_properties(${NAME} PROPERTIES
    TALLYVANE_HOST_BINARY_DIR "${dir}"
    TALLYVANE_HOST_PROGRAMS "${arg_PROGRAMS}"
    TALLYVANE_HOST_LIBRARIES "${arg_LIBRARIES}")
endfunction()

# The file of one target of a host build; the target must be among those it builds.
function(_tallyvane_cross_host_file VAR NAME KIND ITEM)
  if(NOT TARGET ${NAME})
    message(FATAL_ERROR "No host build ${NAME} (see tallyvane_cross_host_build)")
  endif()
  get_target_property(dir ${NAME} TALLYVANE_HOST_BINARY_DIR)
  get_target_property(built ${NAME} TALLYVANE_HOST_${KIND})
  if(NOT ITEM IN_LIST built)
    message(FATAL_ERROR "The host build ${NAME} does not build ${ITEM} (${KIND}: ${built})")
  endif()
  if(KIND STREQUAL "PROGRAMS")
    set(${VAR} "${dir}/bin/${ITEM}" PARENT_SCOPE)
  else()
    set(${VAR} "${dir}/lib/lib${ITEM}.so" PARENT_SCOPE)
  endif()
endfunction()

function(tallyvane_cross_host_program VAR NAME ITEM)
  _tallyvane_cross_host_file(file ${NAME} PROGRAMS ${ITEM})
  set(${VAR} "${file}" PARENT_SCOPE)
endfunction()

function(tallyvane_cross_host_library VAR NAME ITEM)
  _tallyvane_cross_host_file(file ${NAME} LIBRARIES ${ITEM})
  set(${VAR} "${file}" PARENT_SCOPE)
endfunction()

# tallyvane_cross_host_tools(): the host build tallyvane_host_tools with this tree's key and
# strings file, made once: its tallyvane-gen writes the cross-built library's table and, when the
# tests are built, its scanner and its own build of the library serve that library's tests.
function(tallyvane_cross_host_tools)
  if(TARGET tallyvane_host_tools)
    return()
  endif()
  if(TALLYVANE_BUILD_TESTS)
    tallyvane_cross_host_build(tallyvane_host_tools KEY_OF_THIS_BUILD
      STRINGS_FILE "${TALLYVANE_STRINGS_FILE}"
      PROGRAMS tallyvane-gen tallyvane_scan_plaintext tallyvane_key_search
      LIBRARIES tallyvane
      WITH_TESTS)
  else()
    tallyvane_cross_host_build(tallyvane_host_tools KEY_OF_THIS_BUILD
      STRINGS_FILE "${TALLYVANE_STRINGS_FILE}"
      PROGRAMS tallyvane-gen)
  endif()
endfunction()
