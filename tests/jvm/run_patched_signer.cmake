# cmake -DJAVA=<java> -DJAR_TOOL=<jar> -DPATCH=<tallyvane_patch_functions> -DLIBRARY=<library
#       pinning a certificate, with LIBRARY.debug beside it> -DNATIVE_ENTRY=<its path under
#       tallyvane/natives/> -DSERVICE_JAR=... -DUTILS_JAR=... -DTESTS_JAR=...
#       -DSTRINGS=<the library's strings file> -DCERTIFICATE=<the pinned certificate>
#       -DWORK=<folder> -P run_patched_signer.cmake
#
# The pinned library patched as an attacker without the key patches the shipped file, run by the
# test host unsigned, with the patched library in an unsigned copy of the service jar and no
# JVM option at all (then again under -Xcheck:jni, and with -Dtallyvane.debug=true):
#   signer       the signer check, tallyvane::acceptsSigners, enters at `mov eax, 1; ret`
#                (6 bytes): it says yes to unsigned code; the host is launched by its accepted
#                name (-cp ... tallyvane.jvmtest.ServiceHost).
#   signer_name  that, and the function that names the launched host, tallyvane::launchedName,
#                enters at `mov rax, rdx; mov rdx, rcx; ret` (7 bytes): it answers the accepted
#                name it is handed, so any command matches and records that name; the host is
#                launched by a name no entry accepts (java -jar attacker.jar).
#   signer_name_wraps
#                those 13 bytes, and the signer's adjustment that needs no key (the public
#                CERTIFICATE's digest under the build's salt) XORed into each host name's wrap
#                (16 bytes a name): what a check that records no signer is missing, were the
#                signer's part not deciphered under the library key; launched as signer_name.
# Every request must be answered "call failure..." (the host exits 1 otherwise), no output may
# hold the secret, the JVM must neither crash nor warn, and it must leave no hs_err file. With
# -Dtallyvane.debug=true the patched library must write no refusal's line, where the same host
# with the library unpatched writes one: the patches took, the check said yes, and what refused
# is the secret's key.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../support/expect_output.cmake")
foreach(setting JAVA JAR_TOOL PATCH LIBRARY NATIVE_ENTRY SERVICE_JAR UTILS_JAR TESTS_JAR STRINGS CERTIFICATE
                WORK)
  if(NOT ${setting})
    message(FATAL_ERROR "run_patched_signer.cmake needs -D${setting}=...")
  endif()
endforeach()
if(NOT EXISTS "${JAVA}")
  message(FATAL_ERROR "run_jvm.cmake: skipped: no JVM at '${JAVA}'")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGV} failed: ${output}")
  endif()
  message(STATUS "${output}")
endfunction()

# Read at test time, so that the secret is copied into no generated file.
file(STRINGS "${STRINGS}" entry REGEX "^0=")
string(REGEX REPLACE "^0=" "" secret "${entry}")
if(secret STREQUAL "")
  message(FATAL_ERROR "${STRINGS} has no entry 0")
endif()

# Each library in an application folder of its own: the unsigned service jar carrying it, the
# utils jar, the host's classes on the class path, and the same classes as attacker.jar, whose
# manifest starts the host and reaches the other two.
# kind|the patches, split by ^
set(patches
  "unpatched|"
  "signer|tallyvane::acceptsSigners=true"
  "signer_name|tallyvane::acceptsSigners=true^tallyvane::launchedName=second_view"
  "signer_name_wraps|tallyvane::acceptsSigners=true^tallyvane::launchedName=second_view^--signer-into-wraps^${CERTIFICATE}")
foreach(library IN LISTS patches)
  string(REPLACE "|" ";" fields "${library}")
  list(GET fields 0 kind)
  list(GET fields 1 edits)
  string(REPLACE "^" ";" edits "${edits}")
  set(dir "${WORK}/${kind}")
  get_filename_component(native_folder "${dir}/stage/tallyvane/natives/${NATIVE_ENTRY}" DIRECTORY)
  file(MAKE_DIRECTORY "${native_folder}")
  run("${PATCH}" "${LIBRARY}" "${LIBRARY}.debug" "${dir}/stage/tallyvane/natives/${NATIVE_ENTRY}" ${edits})
  file(COPY_FILE "${SERVICE_JAR}" "${dir}/service.jar")
  run("${JAR_TOOL}" --update --file "${dir}/service.jar" -C "${dir}/stage" tallyvane)
  file(COPY_FILE "${UTILS_JAR}" "${dir}/utils.jar")
  file(COPY_FILE "${TESTS_JAR}" "${dir}/tests.jar")
  file(COPY_FILE "${TESTS_JAR}" "${dir}/attacker.jar")
  file(WRITE "${dir}/manifest.txt" "Main-Class: tallyvane.jvmtest.ServiceHost\nClass-Path: service.jar utils.jar\n")
  run("${JAR_TOOL}" --update --file "${dir}/attacker.jar" --manifest "${dir}/manifest.txt")
endforeach()

set(by_name -cp "service.jar:utils.jar:tests.jar" tallyvane.jvmtest.ServiceHost)
set(by_any_name -jar attacker.jar)
set(debug -Dtallyvane.debug=true)
# name | library | launch | JVM options (^ between them) | whether a refusal's line is written
set(cases
  "signer|signer|by_name||no"
  "signer.checked_jni|signer|by_name|-Xcheck:jni|no"
  "signer.report|signer|by_name|${debug}|no"
  "signer_name|signer_name|by_any_name||no"
  "signer_name.checked_jni|signer_name|by_any_name|-Xcheck:jni|no"
  "signer_name.report|signer_name|by_any_name|${debug}|no"
  "signer_name_wraps|signer_name_wraps|by_any_name||no"
  "signer_name_wraps.checked_jni|signer_name_wraps|by_any_name|-Xcheck:jni|no"
  "signer_name_wraps.report|signer_name_wraps|by_any_name|${debug}|no"
  "unpatched.by_name.report|unpatched|by_name|${debug}|yes"
  "unpatched.by_any_name.report|unpatched|by_any_name|${debug}|yes")

set(failures)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 kind)
  list(GET fields 2 launch)
  list(GET fields 3 options)
  list(GET fields 4 reports)
  string(REPLACE "^" ";" options "${options}")
  set(dir "${WORK}/${kind}")
  file(GLOB crashes "${dir}/hs_err_pid*.log")
  if(crashes)
    file(REMOVE ${crashes})
  endif()
  set(command "${JAVA}" ${options} ${${launch}} refused)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=JAVA_TOOL_OPTIONS --unset=JDK_JAVA_OPTIONS
                          --unset=_JAVA_OPTIONS ${command}
    WORKING_DIRECTORY "${dir}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(faults)
  if(NOT result EQUAL 0)
    list(APPEND faults "the host exited with ${result}")
  endif()
  # The host counts its requests that were refused.
  expect_in("${output}" "standard output" FAULTS faults " checks passed, 0 failed")
  expect_not_in("${output}${errors}" "the output" FAULTS faults NAMED "the secret" "${secret}")
  expect_not_in("${output}${errors}" "the output" FAULTS faults
    "WARNING in native method" "FATAL ERROR" "WARNING: JNI" "A fatal error has been detected")
  file(GLOB crashes "${dir}/hs_err_pid*.log")
  if(crashes)
    list(APPEND faults "the JVM left ${crashes}")
  endif()
  # The unpatched library writes a refusal's line; a patched check that still writes one refused
  # by itself: the patch did not take.
  if(reports STREQUAL "yes")
    expect_in("${errors}" "the unpatched library's standard error" FAULTS faults "tallyvane: refused:")
  elseif(reports STREQUAL "no")
    expect_not_in("${errors}" "the patched library's standard error" FAULTS faults "tallyvane: refused:")
  endif()
  if(faults)
    list(JOIN faults "; " faults)
    message("--- ${name}: ${command}\n--- standard output\n${output}--- standard error\n${errors}---\n${faults}")
    list(APPEND failures "${name}")
  else()
    message(STATUS "${name}: refused, as it should be")
  endif()
endforeach()
if(failures)
  list(JOIN failures ", " failures)
  message(FATAL_ERROR "cases that failed: ${failures}")
endif()
