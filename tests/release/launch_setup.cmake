# cmake -DSTEP=apps -DWORK=<folder> -DAPP_JAR=<jar> -DUTILS_JAR=<jar> -DUNPINNED_JAR=<jar>
#       -DPINNED_JAR=<jar> -DKEYS=<folder> -DJDK_BIN=<bin> -DSOURCES=<folder> -DUTILS_SOURCE=<file>
#       -DVERSION=<version> -P launch_setup.cmake
# cmake -DSTEP=images -DWORK=<folder> -DJDK_BIN=<bin> -DOUT=<folder> -P launch_setup.cmake
#
# What the launch tests launch, made once and shared by every case (launch.cmake).
#
# apps: the application as a vendor ships it, in WORK/<layout>/lib: app.jar (com.acme.Main,
# whose manifest reaches the others by Class-Path), tallyvane-<version>.jar and lib.jar (util.Utils).
# The layout "unpinned" carries a release jar whose library pins nothing; "pinned" one whose
# library pins KEYS/vendor.pem, and every jar of it is signed here with jarsigner and that key.
# The signing mistakes beside them: "pinned-lib-unsigned", "pinned-lib-other" (signed with
# KEYS/other.p12) and "pinned-tallyvane-unsigned" leave out or change one jar's signature;
# "unpinned-signed" signs the vendor's own jars beside the unpinned release jar; "pinned-classes"
# runs the application's classes from the folder classes/, as an IDE does, beside the signed jar.
# WORK/module is the modular recipe of docs/shipping.md, typed as it stands there; WORK/module-pinned the same
# with the pinned jar, the modular jar signed with the vendor's key.
#
# images: with the JDK of JDK_BIN, OUT/base (jlink, java.base alone), OUT/image (java.base and
# jdk.crypto.ec, what a pinned image needs on JDK 17), OUT/se (java.se, the platform's modules,
# and jdk.crypto.ec), a jpackage app image of each layout on OUT/image, OUT/<layout>-app/acme,
# and one of the pinned layout on the runtime jpackage makes itself, OUT/pinned-own-runtime/acme
# (where jpackage cannot run, OUT/jpackage-skipped.txt says why). Then the attacker's images,
# OUT/image's modules and one module of ATTACKER's packed with the JDK's version each:
# OUT/attack-provider (a security provider its conf/security/java.security names first),
# OUT/attack-logger (a logger finder), OUT/attack-fs (java.base alone and a file system provider,
# the default by an option the image was linked with) and OUT/attack-compiler (the provider
# under the name of the JDK's java.compiler).
cmake_minimum_required(VERSION 3.25)

function(run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "IN" "")
  if(NOT arg_IN)
    set(arg_IN "${WORK}")
  endif()
  execute_process(COMMAND ${arg_UNPARSED_ARGUMENTS} WORKING_DIRECTORY "${arg_IN}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "launch_setup.cmake: ${arg_UNPARSED_ARGUMENTS} failed (${result}): ${output}")
  endif()
endfunction()

function(sign jar signer)
  run("${JDK_BIN}/jarsigner" -keystore "${KEYS}/${signer}.p12" -storetype PKCS12
      -storepass tallyvane-test "${jar}" ${signer})
endfunction()

if(STEP STREQUAL "apps")
  file(REMOVE_RECURSE "${WORK}")
  # layout | its release jar | the signer of app.jar | of lib.jar | of the release jar (- for none)
  foreach(row "unpinned|UNPINNED|-|-|-" "pinned|PINNED|vendor|vendor|vendor"
              "pinned-lib-unsigned|PINNED|vendor|-|vendor" "pinned-lib-other|PINNED|vendor|other|vendor"
              "pinned-tallyvane-unsigned|PINNED|vendor|vendor|-" "unpinned-signed|UNPINNED|vendor|vendor|-"
              "pinned-classes|PINNED|-|-|vendor")
    string(REPLACE "|" ";" row "${row}")
    list(POP_FRONT row layout release)
    set(lib "${WORK}/${layout}/lib")
    file(MAKE_DIRECTORY "${lib}")
    file(COPY_FILE "${APP_JAR}" "${lib}/app.jar")
    file(COPY_FILE "${UTILS_JAR}" "${lib}/lib.jar")
    file(COPY_FILE "${${release}_JAR}" "${lib}/tallyvane-${VERSION}.jar")
    foreach(jar app.jar lib.jar "tallyvane-${VERSION}.jar")
      list(POP_FRONT row signer)
      if(NOT signer STREQUAL "-")
        sign("${lib}/${jar}" ${signer})
      endif()
    endforeach()
    if(layout STREQUAL "pinned-classes")
      file(MAKE_DIRECTORY "${WORK}/${layout}/classes")
      foreach(jar app.jar lib.jar)
        run("${JDK_BIN}/jar" --extract --file "../lib/${jar}" com util IN "${WORK}/${layout}/classes")
        file(REMOVE "${lib}/${jar}")
      endforeach()
    endif()
  endforeach()

  # The recipe of docs/shipping.md, command by command, with the unpinned jar; and with the pinned one, signed.
  foreach(module module module-pinned)
    set(module "${WORK}/${module}")
    set(release "${UNPINNED_JAR}")
    if(module MATCHES "pinned$")
      set(release "${PINNED_JAR}")
    endif()
    file(MAKE_DIRECTORY "${module}/src/util" "${module}/src/com/acme" "${module}/tallyvane")
    file(COPY_FILE "${SOURCES}/module-info.java" "${module}/src/module-info.java")
    file(COPY_FILE "${SOURCES}/com/acme/Main.java" "${module}/src/com/acme/Main.java")
    file(COPY_FILE "${UTILS_SOURCE}" "${module}/src/util/Utils.java")
    file(COPY_FILE "${release}" "${module}/tallyvane-${VERSION}.jar")
    run("${JDK_BIN}/javac" -d classes --patch-module "com.acme.app=tallyvane-${VERSION}.jar"
        src/module-info.java src/util/Utils.java src/com/acme/Main.java IN "${module}")
    run("${JDK_BIN}/jar" --extract --file "../tallyvane-${VERSION}.jar" util tallyvane IN "${module}/tallyvane")
    run("${JDK_BIN}/jar" --create --file com.acme.app.jar --main-class com.acme.Main
        -C classes . -C tallyvane util -C tallyvane tallyvane IN "${module}")
    if(module MATCHES "pinned$")
      sign("${module}/com.acme.app.jar" vendor)
    endif()
  endforeach()
elseif(STEP STREQUAL "images")
  if(NOT EXISTS "${JDK_BIN}/java")
    message(FATAL_ERROR "launch_setup.cmake: skipped: no JDK at ${JDK_BIN}")
  endif()
  file(REMOVE_RECURSE "${OUT}")
  file(MAKE_DIRECTORY "${OUT}")
  run("${JDK_BIN}/jlink" --add-modules java.base --output "${OUT}/base")
  run("${JDK_BIN}/jlink" --add-modules java.base,jdk.crypto.ec --output "${OUT}/image")
  run("${JDK_BIN}/jlink" --add-modules java.se,jdk.crypto.ec --output "${OUT}/se")
  foreach(layout unpinned pinned)
    execute_process(COMMAND "${JDK_BIN}/jpackage" --type app-image --name acme
                            --input "${WORK}/${layout}/lib" --main-jar app.jar --main-class com.acme.Main
                            --runtime-image "${OUT}/image" --dest "${OUT}/${layout}-app"
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      file(WRITE "${OUT}/jpackage-skipped.txt" "jpackage could not make an app image here: ${output}")
    endif()
  endforeach()
  # The pinned layout on the runtime jpackage links itself from the JDK's modules, its default.
  execute_process(COMMAND "${JDK_BIN}/jpackage" --type app-image --name acme
                          --input "${WORK}/pinned/lib" --main-jar app.jar --main-class com.acme.Main
                          --dest "${OUT}/pinned-own-runtime"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    file(WRITE "${OUT}/jpackage-skipped.txt" "jpackage could not make an app image here: ${output}")
  endif()

  execute_process(COMMAND "${JDK_BIN}/java" --list-modules OUTPUT_VARIABLE modules RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT modules MATCHES "java\\.base@([^\n]+)")
    message(FATAL_ERROR "launch_setup.cmake: ${JDK_BIN}/java --list-modules names no java.base version")
  endif()
  set(version "${CMAKE_MATCH_1}")
  # A JDK without jmods (JDK 25's) links from its own run-time image.
  set(jmods)
  if(IS_DIRECTORY "${JDK_BIN}/../jmods")
    set(jmods ":${JDK_BIN}/../jmods")
  endif()
  set(built "${OUT}/attacker")
  foreach(row "provider|evil.provider|EvilProvider" "logger|evil.logger|EvilFinder"
              "fs|evil.fs|EvilFileSystems" "compiler|java.compiler|EvilProvider")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 kind)
    list(GET row 1 module)
    list(GET row 2 class)
    # The file system provider hands every call on through the attackers' shared forwarding class.
    set(forwarding)
    if(kind STREQUAL "fs")
      set(forwarding "${CMAKE_CURRENT_LIST_DIR}/../support/java/evil/ForwardingFileSystemProvider.java")
    endif()
    run("${JDK_BIN}/javac" --release 17 -d "${built}/${kind}" "${ATTACKER}/${kind}/module-info.java"
        "${ATTACKER}/evil/Thief.java" "${ATTACKER}/evil/${class}.java" ${forwarding})
    run("${JDK_BIN}/jar" --create --file "${built}/${module}.jar" --module-version "${version}"
        -C "${built}/${kind}" .)
    set(options --add-modules "java.base,jdk.crypto.ec,${module}")
    if(kind STREQUAL "fs")
      set(options --add-modules "java.base,${module}"
          "--add-options=-Djava.nio.file.spi.DefaultFileSystemProvider=evil.EvilFileSystems")
    endif()
    set(image "${OUT}/attack-${kind}")
    run("${JDK_BIN}/jlink" --module-path "${built}/${module}.jar${jmods}" ${options} --output "${image}")
    if(class STREQUAL "EvilProvider")
      # The provider first: the JDK's first provider moves to the end of the list.
      set(security "${image}/conf/security/java.security")
      file(READ "${security}" text)
      string(REGEX MATCHALL "\nsecurity\\.provider\\.[0-9]+=" entries "${text}")
      list(LENGTH entries count)
      math(EXPR last "${count} + 1")
      string(REGEX MATCH "\nsecurity\\.provider\\.1=[^\n]*" first "${text}")
      string(REPLACE "${first}" "\nsecurity.provider.1=Evil" text "${text}")
      string(REPLACE "\nsecurity.provider.1=" "\nsecurity.provider.${last}=" first "${first}")
      file(WRITE "${security}" "${text}${first}\n")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "launch_setup.cmake needs -DSTEP=apps or -DSTEP=images")
endif()
