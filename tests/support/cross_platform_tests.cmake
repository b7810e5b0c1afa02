# tallyvane_cross_platform_tests(PLATFORM): the tests a cross build runs on what it builds for
# PLATFORM, a row of platform/platforms.txt, named by the row's tests column (<tests> below). The
# programs that run on the build machine are its tools of cmake/CrossHostTools.cmake.
#   <tests>.no_plaintext.library, .generator   no text of the strings file in the shipped
#                                               library or tallyvane-gen (shipped/)
#   <tests>.table.shipped, .other_strings      the library holds the table the build machine's
#                                               generator writes for this key and strings file,
#                                               and not the one of other strings
#   <tests>.library.<check>_detect(s)_...      the checks of shipped/checks.txt for PLATFORM fail
#                                               a library linked the compiler's default way (the
#                                               checks of the shipped one: tests/shipped)
#   <tests>.emulator.skips_without_its_program the row's runner reports a skip, never a pass,
#                                               where the emulator it runs them with is missing
include_guard(GLOBAL)
include(CrossHostTools)
include("${CMAKE_CURRENT_LIST_DIR}/table_test.cmake")
set(_tallyvane_cross_tests_dir "${CMAKE_CURRENT_LIST_DIR}")

function(tallyvane_cross_platform_tests PLATFORM)
  set(prefix "${TALLYVANE_PLATFORM_${PLATFORM}_TESTS}")
  set(library "$<TARGET_FILE:tallyvane>")

  tallyvane_host_program(scanner tallyvane_scan_plaintext)
  add_test(NAME ${prefix}.no_plaintext.library COMMAND "${scanner}" "${TALLYVANE_STRINGS_FILE}" "${library}")
  add_test(NAME ${prefix}.no_plaintext.generator
    COMMAND "${scanner}" "${TALLYVANE_STRINGS_FILE}" "$<TARGET_FILE:tallyvane-gen>")

  # The table the build machine's library of the same key and strings holds too; other strings
  # under the same key are other bytes, so the check sees which table is there.
  get_target_property(layout tallyvane_library_key TALLYVANE_SHARES_RANDOM)
  tallyvane_table_test(${prefix}.table.shipped "${TALLYVANE_KEY_FILE}" "${TALLYVANE_STRINGS_FILE}"
    LAYOUT "${layout}" PRESENT "${library}")
  tallyvane_table_test(${prefix}.table.other_strings "${TALLYVANE_KEY_FILE}"
    "${PROJECT_SOURCE_DIR}/tests/jvm/strings.txt" LAYOUT "${layout}" ABSENT "${library}")

  # Built by hand, past the flags of the toolchain file: it needs the shared C++ runtime, keeps
  # its symbol table and exports a name of its own.
  set(probe "${CMAKE_CURRENT_BINARY_DIR}/${CMAKE_SHARED_LIBRARY_PREFIX}dynamic_probe${CMAKE_SHARED_LIBRARY_SUFFIX}")
  set(pic)
  if(NOT WIN32)
    set(pic -fPIC)
  endif()
  add_custom_command(OUTPUT "${probe}"
    COMMAND "${CMAKE_CXX_COMPILER}" -shared ${pic} -o "${probe}" "${_tallyvane_cross_tests_dir}/dynamic_probe.cpp"
    DEPENDS "${_tallyvane_cross_tests_dir}/dynamic_probe.cpp"
    COMMENT "Linking the dynamic probe against the shared C++ runtime"
    VERBATIM)
  add_custom_target(tallyvane_dynamic_probe ALL DEPENDS "${probe}")
  set(probes
    "needed_detects_the_runtime|needed|needs libstdc\\+\\+[^,]*, which is none of"
    "stripped_detects_a_symbol_table|stripped|it has a symbol table \\([1-9][0-9]* symbols\\)"
    "exports_detect_another_export|exports|probeLength.*expected exactly .Java_util_VekNativeService_vekCallNativeService.")
  foreach(case IN LISTS probes)
    string(REPLACE "|" ";" case "${case}")
    list(POP_FRONT case name check expected)
    add_test(NAME ${prefix}.library.${name}
      COMMAND ${TALLYVANE_INSPECT} check "${probe}" --platform ${PLATFORM} --platforms "${TALLYVANE_PLATFORM_TABLE}"
              --checks "${TALLYVANE_SHIPPED_CHECKS}" --only ${check})
    set_tests_properties(${prefix}.library.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
  endforeach()

  set(runner ${TALLYVANE_PLATFORM_${PLATFORM}_RUNNER})
  if(runner)
    add_test(NAME ${prefix}.emulator.skips_without_its_program
      COMMAND sh -c "shell=$(command -v sh); PATH=/nonexistent \"$shell\" \"$@\" program; test $? -eq 77"
              sh ${runner})
  endif()
endfunction()
