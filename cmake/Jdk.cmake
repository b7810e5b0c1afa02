# The JDK, found once: jni.h for the code that calls into the JVM and its tests (tallyvane_jni,
# headers only), javac/jar/java for the Java side, the demo and the JVM tests (TALLYVANE_HAVE_JAVA).
# A fresh Debian machine has no JAVA_HOME, and its javac is a chain of links into the JDK: follow it.
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  find_program(TALLYVANE_JAVAC javac DOC "javac used to locate the JDK when JAVA_HOME is unset")
  if(TALLYVANE_JAVAC)
    file(REAL_PATH "${TALLYVANE_JAVAC}" _tallyvane_javac)
    cmake_path(GET _tallyvane_javac PARENT_PATH _tallyvane_jdk)
    cmake_path(GET _tallyvane_jdk PARENT_PATH _tallyvane_jdk)
    if(EXISTS "${_tallyvane_jdk}/include/jni.h")
      set(JAVA_HOME "${_tallyvane_jdk}" CACHE PATH "The JDK (derived from javac)")
    endif()
  endif()
endif()

add_library(tallyvane_jni INTERFACE)
if(CMAKE_CROSSCOMPILING)
  # Only jni_md.h differs between platforms: the build machine's jni.h with the target's, the
  # Linux one for every 64-bit Linux, the project's own for Windows. A jni_md.h beside jni.h would
  # win over the Windows one (a quoted include looks there first) and give the DLL other types.
  find_path(TALLYVANE_JNI_INCLUDE_DIR jni.h HINTS "${JAVA_HOME}/include" "$ENV{JAVA_HOME}/include"
    PATHS /usr/lib/jvm/default-java/include NO_CMAKE_FIND_ROOT_PATH DOC "The build machine's JDK include folder")
  set(_tallyvane_jni_md "${TALLYVANE_JNI_INCLUDE_DIR}/linux")
  if(WIN32)
    set(_tallyvane_jni_md "${PROJECT_SOURCE_DIR}/platform/windows")
  endif()
  if(NOT TALLYVANE_JNI_INCLUDE_DIR OR NOT EXISTS "${_tallyvane_jni_md}/jni_md.h"
     OR (WIN32 AND EXISTS "${TALLYVANE_JNI_INCLUDE_DIR}/jni_md.h"))
    message(FATAL_ERROR "No Linux JDK's jni.h, with its jni_md.h in linux/, for the ${CMAKE_SYSTEM_NAME} build: install one "
      "(Debian: openjdk-17-jdk-headless) or set JAVA_HOME or TALLYVANE_JNI_INCLUDE_DIR to its include folder.")
  endif()
  target_include_directories(tallyvane_jni SYSTEM INTERFACE "${_tallyvane_jni_md}" "${TALLYVANE_JNI_INCLUDE_DIR}")
else()
  # The headers alone: a headless JDK (no AWT) is enough.
  find_package(JNI REQUIRED OPTIONAL_COMPONENTS JVM)
  target_include_directories(tallyvane_jni SYSTEM INTERFACE ${JNI_INCLUDE_DIRS})
endif()

find_package(Java 11 COMPONENTS Development Runtime)
set(TALLYVANE_HAVE_JAVA FALSE)
if(Java_FOUND AND Java_JAVA_EXECUTABLE)
  include(UseJava)
  set(TALLYVANE_HAVE_JAVA TRUE)
  # Classes for the oldest JVM the project supports, whatever JDK compiles them.
  set(CMAKE_JAVA_COMPILE_FLAGS --release 11 -encoding UTF-8 -Xlint:all -Werror)
else()
  message(STATUS "No JDK to build and run the Java side: the demo and the JVM tests are left out")
endif()
# The property the loader loads the library from; the class path separator of the JVM's machine.
set(TALLYVANE_LIBRARY_PATH_PROPERTY tallyvane.library.path)
set(TALLYVANE_CLASSPATH_SEPARATOR ":")
if(CMAKE_HOST_WIN32)
  set(TALLYVANE_CLASSPATH_SEPARATOR "$<SEMICOLON>")
endif()
