# cmake -DJAVA=<java> -DJAVA_HOME_BIN=<bin of the JDK with jar and jarsigner> -DKEYS=<folder>
#       -DLIBRARY_PROPERTY=... -DLIBRARY=<library pinning KEYS/vendor.pem>
#       -DNATIVE_ENTRY=<its path under tallyvane/natives/> -DSERVICE_JAR=...
#       -DUTILS_JAR=... -DTESTS_JAR=... -DAGENT_JAR=... -DATTACKER_JAR=... [-DSHIM=<library>]
#       -DATTACK_JAR=<jar> -DSLASH_JAR=<SlashJar.java> -DSTRINGS=<the library's strings file>
#       -DWORK=<folder> -DRUN_JVM=<run_jvm.cmake> [-DMODULE_JAR=<the test hosts' modular jar>]
#       -P run_signed_hosts.cmake
#
# The signer pin against the attacks on it, one JVM launch a case (each through run_jvm.cmake,
# so under -Xcheck:jni and failing on any JNI warning): the application's jars signed by
# jarsigner with the pinned key get the secret, by -cp and by -jar; the same classes unsigned,
# signed with another key, with an agent or a debugger, or with unsigned code on the class path
# are refused. The jar is named as entry 6 accepts it, so that only the signature tells them
# apart. A case with a line runs with -Dtallyvane.debug=true and must write it: the refusal's
# rule and what the check saw, never the secret; and once more without the property, which must
# write no line. The signing mistakes a vendor makes in package util (a jar of it unsigned, signed
# by another key, or a folder of classes, as an IDE runs them) each name every jar and folder that
# holds the package, and a modular jar signed with the pin is refused for its module path before
# any class is judged. The attacker's routes around the pin start the
# signed application as it ships, with options that bring code of theirs in or turn the JVM's
# guards off; where the attacker's own class (ATTACKER_JAR) runs, it asks for the secret after
# the application and must be refused. A pinned release's jar (the service jar with LIBRARY
# inside and the mark in its manifest, signed) must load only that library, whatever the
# attacker's SHIM is named by.
cmake_minimum_required(VERSION 3.25)
foreach(setting JAVA JAVA_HOME_BIN KEYS LIBRARY SERVICE_JAR UTILS_JAR TESTS_JAR AGENT_JAR ATTACKER_JAR
                ATTACK_JAR SLASH_JAR WORK RUN_JVM STRINGS)
  if(NOT ${setting})
    message(FATAL_ERROR "run_signed_hosts.cmake needs -D${setting}=...")
  endif()
endforeach()
if(NOT EXISTS "${JAVA}")
  message(FATAL_ERROR "run_jvm.cmake: skipped: no JVM at '${JAVA}'")
endif()

set(jarsigner "${JAVA_HOME_BIN}/jarsigner")
set(jar_tool "${JAVA_HOME_BIN}/jar")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGV} failed: ${output}")
  endif()
endfunction()

# The application as a vendor ships it: its jars in one folder (signed by SIGNER, or not at all
# with "unsigned"), and an executable jar of the host's classes that reaches the others by its
# Class-Path, which names them from the root since the launch runs a copy from elsewhere.
set(jar_name "tallyvane jvm host.jar")
set(refused "tallyvane: refused:")
foreach(signer unsigned vendor other)
  set(dir "${WORK}/${signer}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${SERVICE_JAR}" "${dir}/service.jar")
  file(COPY_FILE "${UTILS_JAR}" "${dir}/utils.jar")
  file(COPY_FILE "${TESTS_JAR}" "${dir}/${jar_name}")
  string(REPLACE " " "%20" url "${dir}")
  if(NOT url MATCHES "^/")
    string(PREPEND url "/")  # a Windows drive letter, as a URL path
  endif()
  # A manifest line holds at most 72 bytes; a longer one (a deep build folder's paths) goes on
  # in lines that begin with a space.
  set(class_path "Class-Path: ${url}/service.jar ${url}/utils.jar")
  set(folded "")
  string(LENGTH "${class_path}" left)
  while(left GREATER 0)
    set(taken 70)
    if(left LESS taken)
      set(taken ${left})
    endif()
    string(SUBSTRING "${class_path}" 0 ${taken} piece)
    string(SUBSTRING "${class_path}" ${taken} -1 class_path)
    math(EXPR left "${left} - ${taken}")
    string(APPEND folded "${piece}\n")
    if(left GREATER 0)
      string(APPEND folded " ")
    endif()
  endwhile()
  file(WRITE "${dir}/manifest.txt" "Main-Class: tallyvane.jvmtest.ServiceHost\n${folded}")
  run("${jar_tool}" --update --file "${dir}/${jar_name}" --manifest "${dir}/manifest.txt")
  if(NOT signer STREQUAL "unsigned")
    foreach(file service.jar utils.jar "${jar_name}")
      run("${jarsigner}" -keystore "${KEYS}/${signer}.p12" -storetype PKCS12 -storepass tallyvane-test
          "${dir}/${file}" ${signer})
    endforeach()
  endif()
endforeach()
# An unsigned jar of no package the application has: code that could be run ahead of it.
file(MAKE_DIRECTORY "${WORK}/extra/x")
file(WRITE "${WORK}/extra/x/readme.txt" "unsigned\n")
run("${jar_tool}" --create --file "${WORK}/extra.jar" -C "${WORK}/extra" x)
# A signed jar with an entry added after signing; a dependency signed by its publisher (the
# other key) alone, and one signed by its publisher and then by the vendor; a signed dependency
# whose Class-Path names a jar that is not there (as Debian's do), which the class loader drops.
file(MAKE_DIRECTORY "${WORK}/later/x")
file(WRITE "${WORK}/later/manifest.txt" "Class-Path: gson-2.8.5.jar\n")
foreach(kind added publisher both dangling)
  set(manifest)
  if(kind STREQUAL "dangling")
    set(manifest --manifest "${WORK}/later/manifest.txt")
  endif()
  run("${jar_tool}" --create --file "${WORK}/${kind}.jar" ${manifest} -C "${WORK}/extra" x)
  set(signers vendor)
  if(kind STREQUAL "publisher")
    set(signers other)
  elseif(kind STREQUAL "both")
    set(signers other vendor)
  endif()
  foreach(signer IN LISTS signers)
    run("${jarsigner}" -keystore "${KEYS}/${signer}.p12" -storetype PKCS12 -storepass tallyvane-test
        "${WORK}/${kind}.jar" ${signer})
  endforeach()
endforeach()
file(WRITE "${WORK}/later/x/added.txt" "added after signing\n")
run("${jar_tool}" --update --file "${WORK}/added.jar" -C "${WORK}/later" x/added.txt)

# The attacker's provider as they would ship it beside the signed application: its jar with
# every name ending in "/" (which a check that skips folders by their name passes), and the plain
# jar that renames a signed copy of utils.jar over itself before the first request.
run("${JAVA}" "${SLASH_JAR}" "${ATTACK_JAR}" "${WORK}/slashed.jar")
# The same provider dressed in the vendor's signature block (with the pinned certificate) and a
# signature file that covers the whole manifest and each entry, in a version the JDK ignores: read
# from its bytes it looks signed by the vendor, but the JVM verifies nothing and runs it unsigned.
get_filename_component(attack_sources "${SLASH_JAR}" DIRECTORY)
run("${JAVA}" "${attack_sources}/ForgeJar.java" "${ATTACK_JAR}" "${WORK}/vendor/utils.jar" "${WORK}/forged.jar")
# util.Utils compiled into a folder of classes, as an IDE runs it; the test hosts' modular jar
# signed as the vendor signs a jar.
file(ARCHIVE_EXTRACT INPUT "${UTILS_JAR}" DESTINATION "${WORK}/classes" PATTERNS util)
set(module_cases)
if(MODULE_JAR)
  file(COPY_FILE "${MODULE_JAR}" "${WORK}/module.jar")
  run("${jarsigner}" -keystore "${KEYS}/vendor.p12" -storetype PKCS12 -storepass tallyvane-test
      "${WORK}/module.jar" vendor)
  set(module_cases "signed_module_launch|refused|%${WORK}/module.jar|||${refused} a module path is set: ${WORK}/module.jar")
endif()

set(sep ":")
if(WIN32)
  set(sep ";")
endif()
macro(app_path signer out)
  set(${out} "${WORK}/${signer}/service.jar${sep}${WORK}/${signer}/utils.jar${sep}${WORK}/${signer}/${jar_name}")
endmacro()
app_path(vendor signed)
app_path(unsigned unsigned)
app_path(other other)
set(jdwp "-agentlib:jdwp=transport=dt_socket,server=y,suspend=n,address=127.0.0.1:0")
# The attacker's module in a folder of its own, and option files as an attacker writes them: a
# -XX:Flags= file holds flags without their -XX:, a -XX:VMOptionsFile= file whole options.
file(MAKE_DIRECTORY "${WORK}/mods")
file(COPY_FILE "${ATTACKER_JAR}" "${WORK}/mods/evil.jar")
file(WRITE "${WORK}/no-verification.flags" "+UnlockDiagnosticVMOptions\n-BytecodeVerificationRemote\n")
# A path in quotes, as the JVM reads a flags file: the tree's may hold a space.
file(WRITE "${WORK}/jvmci.flags" "+UnlockExperimentalVMOptions\n+EnableJVMCI\nJVMCILibPath=\"${WORK}/mods\"\n")
file(WRITE "${WORK}/no-verification.options" "-XX:+UnlockDiagnosticVMOptions -XX:-BytecodeVerificationRemote\n")
set(attacker_runs "-Djava.nio.file.spi.DefaultFileSystemProvider=evil.Attacker")

# The service jar as a pinned release packs it: the library for this platform inside, and the
# mark in the manifest's main section, both signed by the vendor.
set(pinned_cases)
cmake_host_system_information(RESULT host_os QUERY OS_NAME)
cmake_host_system_information(RESULT host_arch QUERY OS_PLATFORM)
if(SHIM AND host_os STREQUAL "Linux" AND host_arch STREQUAL "x86_64")
  set(stage "${WORK}/pinned-stage")
  get_filename_component(native_folder "${stage}/tallyvane/natives/${NATIVE_ENTRY}" DIRECTORY)
  file(MAKE_DIRECTORY "${native_folder}" "${WORK}/pinned" "${WORK}/shim-dir")
  file(COPY_FILE "${LIBRARY}" "${stage}/tallyvane/natives/${NATIVE_ENTRY}")
  file(WRITE "${stage}/manifest.txt" "Tallyvane-Natives: carried only\n")
  file(COPY_FILE "${WORK}/vendor/service.jar" "${WORK}/pinned/service.jar")
  # The vendor's signature is made again over the whole jar, as the release is signed once packed.
  run("${jar_tool}" --update --file "${WORK}/pinned/service.jar" --manifest "${stage}/manifest.txt"
      -C "${stage}" tallyvane)
  run("${jarsigner}" -keystore "${KEYS}/vendor.p12" -storetype PKCS12 -storepass tallyvane-test
      "${WORK}/pinned/service.jar" vendor)
  file(COPY_FILE "${SHIM}" "${WORK}/shim-dir/libtallyvane.so")
  set(pinned "${WORK}/pinned/service.jar${sep}${WORK}/vendor/utils.jar${sep}${WORK}/vendor/${jar_name}")
  set(shim_target "TALLYVANE_SHIM_TARGET=${LIBRARY}")
  set(pinned_cases
    "pinned_jar|accepted|${pinned}|||"
    "pinned_jar_library_property|accepted|${pinned}|-Dtallyvane.library.path=${SHIM}|${shim_target}||!shim:"
    "pinned_jar_library_path|refused|${pinned}|-Dos.arch=none^-Djava.library.path=${WORK}/shim-dir|${shim_target}||2>java.library.path: not looked at")
endif()
set(attacker_refused "attacker: call failure...")
# util.Utils refused by the JVM for its package's signers: each class path entry that holds util's
# classes, in the class loader's order (the vendor's own jars come last), then the JVM's reason.
# A line's semicolons stand as {semicolon} in a case, which is one item of a list.
set(utils_refused "${refused} util.Utils could not be loaded: ")
set(package_signers "java.lang.SecurityException: class \"util.Utils\"'s signer information does not match signer information of other classes in the same package")
set(signed_holders "${WORK}/vendor/service.jar is signed by the pinned certificate{semicolon} ${WORK}/vendor/utils.jar is signed by the pinned certificate{semicolon} ${package_signers}")

# The check names a class path entry by its URL, spaces as %20.
string(REPLACE " " "%20" work_url "${WORK}")
if(NOT work_url MATCHES "^/")
  string(PREPEND work_url "/")
endif()
# name | scenario | class path, or @<folder> for `java -jar <folder>/<jar>`, or %<jar> for
# `java -p <jar> -m <the test hosts' module>/<main class>` | JVM options, split by ^ | environment |
# the line a refusal writes with -Dtallyvane.debug=true (and then no output may hold the secret) |
# a text standard output must hold, or with ! one it must not, or with 2> one standard error must
# hold (the JVM then fails); a class path of the pinned jar runs with no library property of the
# test's own
set(cases
  "signed_cp|accepted|${signed}|||"
  "signed_jar|accepted|@vendor|||"
  "unsigned_cp|refused|${unsigned}|||${refused} class util.VekNativeService is not signed"
  "unsigned_jar|refused|@unsigned|||"
  "other_key_cp|refused|${other}|||${refused} class util.VekNativeService is signed by CN=tallyvane test other, not by the pinned certificate"
  "other_key_jar|refused|@other|||"
  "signed_javaagent|refused|${signed}|-javaagent:${AGENT_JAR}||${refused} the JVM option -javaagent:${AGENT_JAR}"
  "signed_tool_options_javaagent|refused|${signed}||JAVA_TOOL_OPTIONS=-javaagent:\"${AGENT_JAR}\"|"
  "signed_jdwp|refused|${signed}|${jdwp}||${refused} the JVM option ${jdwp}{semicolon} see docs/shipping.md#debugging-a-pinned-build"
  "unsigned_service_ahead|refused|${SERVICE_JAR}${sep}${signed}|||${utils_refused}${SERVICE_JAR} is not signed{semicolon} ${signed_holders}"
  "unsigned_utils_ahead|refused|${UTILS_JAR}${sep}${signed}|||${utils_refused}${UTILS_JAR} is not signed{semicolon} ${signed_holders}"
  "other_key_utils_ahead|refused|${WORK}/other/utils.jar${sep}${signed}|||${utils_refused}${WORK}/other/utils.jar is signed by CN=tallyvane test other, not by the pinned certificate{semicolon} ${signed_holders}"
  "utils_in_a_folder|refused|${WORK}/classes${sep}${signed}|||${utils_refused}file:${work_url}/classes/ is not a jar (a folder, or another kind){semicolon} ${signed_holders}"
  "unsigned_jar_ahead|refused|${WORK}/extra.jar${sep}${signed}|||${refused} ${WORK}/extra.jar: entry x/readme.txt is not signed"
  "unsigned_jar_behind|refused|${signed}${sep}${WORK}/extra.jar|||"
  "folder_on_class_path|refused|${signed}${sep}${WORK}/extra|||${refused} file:${work_url}/extra/ is not a jar"
  "entry_added_after_signing|refused|${signed}${sep}${WORK}/added.jar|||${refused} ${WORK}/added.jar: entry x/added.txt is not signed"
  "publisher_and_vendor|accepted|${signed}${sep}${WORK}/both.jar|||"
  "publisher_only|refused|${signed}${sep}${WORK}/publisher.jar|||${refused} ${WORK}/publisher.jar: entry x/readme.txt is signed by CN=tallyvane test other, not by the pinned certificate"
  "class_path_names_a_missing_jar|accepted|${signed}${sep}${WORK}/dangling.jar|||"
  "attacker_behind_folder_names|logged_refused|${signed}${sep}${WORK}/slashed.jar|||${refused} ${WORK}/slashed.jar: entry META-INF/services/java.lang.System$LoggerFinder/ holds bytes under a folder's name"
  "attacker_signature_the_jvm_ignores|logged_refused|${signed}${sep}${WORK}/forged.jar|||${refused} ${WORK}/forged.jar: entry META-INF/services/java.lang.System$LoggerFinder is not signed"
  "attacker_swaps_a_signed_jar_in|logged_refused|${signed}${sep}${WORK}/swapping.jar|-Dattack.swap=${WORK}/vendor/utils.jar||${refused} ${WORK}/swapping.jar: entry META-INF/services/java.lang.System$LoggerFinder is not signed"
  "module_path|refused|${signed}|--module-path=${WORK}/extra||${refused} a module path is set: ${WORK}/extra"
  "upgrade_module_path|refused|${signed}|--upgrade-module-path^${WORK}/mods^--add-modules^evil^${attacker_runs}|||${attacker_refused}"
  "module_path_attacker|refused|${signed}|-p^${WORK}/mods^--add-modules^evil^${attacker_runs}|||${attacker_refused}"
  "boot_class_path_append|refused|${signed}|-Xbootclasspath/a:${WORK}/mods/evil.jar^${attacker_runs}|||${attacker_refused}"
  "flags_file_no_verification|refused|${signed}|-XX:Flags=${WORK}/no-verification.flags|||"
  "options_file_no_verification|refused|${signed}|-XX:VMOptionsFile=${WORK}/no-verification.options|||"
  "jvmci_library|refused|${signed}|-XX:+UnlockExperimentalVMOptions^-XX:+EnableJVMCI^-XX:JVMCILibPath=${WORK}/mods|||"
  "flags_file_jvmci|refused|${signed}|-XX:Flags=${WORK}/jvmci.flags|||"
  "attach_listener_at_start|refused|${signed}|-XX:+StartAttachListener|||"
  "attach_self|refused|${signed}|-Djdk.attach.allowAttachSelf=true|||"
  ${module_cases}
  ${pinned_cases})

set(failures)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 scenario)
  list(GET fields 2 where)
  list(GET fields 3 option)
  list(GET fields 4 environment)
  list(GET fields 5 report)
  string(REPLACE "{semicolon}" ";" report "${report}")
  set(expect)
  list(LENGTH fields field_count)
  if(field_count GREATER 6)
    list(GET fields 6 expect)
  endif()
  # The attacker's provider must have run, or its case would prove nothing.
  if(scenario STREQUAL "logged_refused")
    set(expect "attacker: instantiated")
  endif()
  string(REPLACE "^" ";" option "${option}")
  set(expectation "-DEXPECT=${expect}")
  if(expect MATCHES "^!(.*)")
    set(expectation "-DUNEXPECTED=${CMAKE_MATCH_1}")
  elseif(expect MATCHES "^2>(.*)")
    set(expectation "-DEXPECT_ERROR=${CMAKE_MATCH_1}")
  endif()
  set(library "${LIBRARY}")
  if(pinned AND where STREQUAL pinned)
    set(library)
  endif()
  set(launch)
  if(where MATCHES "^@(.*)")
    list(APPEND launch "-DJAR=${jar_name}" "-DJAR_HOST=${WORK}/${CMAKE_MATCH_1}/${jar_name}"
         "-DRUN_DIR=${WORK}/runs/${name}")
  elseif(where MATCHES "^%(.*)")
    list(PREPEND option -p "${CMAKE_MATCH_1}")
    list(APPEND launch "-DMAIN=--module=tallyvane.jvmtest/tallyvane.jvmtest.ServiceHost")
  else()
    list(APPEND launch "-DCLASSPATH=${where}" -DMAIN=tallyvane.jvmtest.ServiceHost)
  endif()
  # A case with a line runs twice: with the property, and without it (then no line at all).
  set(runs with)
  if(report)
    list(APPEND runs without)
  endif()
  foreach(launch_with IN LISTS runs)
    set(said "${report}")
    if(launch_with STREQUAL "without")
      set(said)
    endif()
    # The jar that renames a signed one over itself, afresh for every launch.
    file(COPY_FILE "${ATTACK_JAR}" "${WORK}/swapping.jar")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env ${environment} "${CMAKE_COMMAND}" "-DJAVA=${JAVA}"
              "-DLIBRARY_PROPERTY=${LIBRARY_PROPERTY}" "-DLIBRARY=${library}" "-DJVM_OPTIONS=${option}"
              "-DSCENARIO=${scenario}" "-DREPORT=${said}" "-DSTRINGS=${STRINGS}" "${expectation}" ${launch} -P "${RUN_JVM}"
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(run_name "${name}")
    if(launch_with STREQUAL "without")
      string(APPEND run_name " (without -Dtallyvane.debug=true)")
    endif()
    if(result EQUAL 0)
      message(STATUS "${run_name}: ${scenario}, as it should be")
    else()
      message("${output}")
      list(APPEND failures "${run_name}")
    endif()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures ", " failures)
  message(FATAL_ERROR "cases that failed: ${failures}")
endif()
