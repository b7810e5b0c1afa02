# tallyvane_jni for a Windows cross build: jni.h from the build machine's JDK, jni_md.h from
# platform/windows.
#
# jni.h is the same on every platform; only jni_md.h (export attribute, calling convention and
# the widths of jint, jlong and jbyte) differs, and a Linux JDK ships the Linux one in
# include/linux. So the Windows build takes include/ alone and lets jni.h's #include "jni_md.h"
# find the project's own header.

find_path(TALLYVANE_JNI_INCLUDE_DIR jni.h
  HINTS "${JAVA_HOME}/include" "$ENV{JAVA_HOME}/include"
  PATHS /usr/lib/jvm/default-java/include
  NO_CMAKE_FIND_ROOT_PATH
  DOC "The build machine's JDK include folder with jni.h (its jni_md.h is not used)")
if(NOT TALLYVANE_JNI_INCLUDE_DIR)
  message(FATAL_ERROR
    "No jni.h on the build machine for the Windows build: install a JDK (Debian: openjdk-17-jdk-headless) "
    "or set JAVA_HOME or TALLYVANE_JNI_INCLUDE_DIR to a JDK's include folder.")
endif()
# A quoted include looks beside the including file first, so a jni_md.h there would win over
# the Windows one and give the DLL another platform's types.
if(EXISTS "${TALLYVANE_JNI_INCLUDE_DIR}/jni_md.h")
  message(FATAL_ERROR
    "${TALLYVANE_JNI_INCLUDE_DIR} has a jni_md.h of its own next to jni.h, which would take the place of "
    "platform/windows/jni_md.h: point TALLYVANE_JNI_INCLUDE_DIR at a JDK whose machine header lies in a subfolder.")
endif()

add_library(tallyvane_jni INTERFACE)
target_include_directories(tallyvane_jni SYSTEM INTERFACE
  "${PROJECT_SOURCE_DIR}/platform/windows"
  "${TALLYVANE_JNI_INCLUDE_DIR}")
