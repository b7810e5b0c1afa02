# The JDK, found once: jni.h for the library (tallyvane_jni, an INTERFACE target of the JNI
# include folders, for the code that calls into the JVM and its tests, not the core), and
# javac/jar/java for the Java side, the demo and the JVM tests (TALLYVANE_HAVE_JAVA, with UseJava).
# FindJNI and FindJava look at JAVA_HOME and well-known folders; a fresh Debian machine has no
# JAVA_HOME and its javac is a chain of links into /usr/lib/jvm/<jdk>/bin: follow it.
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  find_program(TALLYVANE_JAVAC javac DOC "javac used to locate the JDK when JAVA_HOME is unset")
  mark_as_advanced(TALLYVANE_JAVAC)
  if(TALLYVANE_JAVAC)
    file(REAL_PATH "${TALLYVANE_JAVAC}" _tallyvane_javac_real)
    cmake_path(GET _tallyvane_javac_real PARENT_PATH _tallyvane_jdk_bin)
    cmake_path(GET _tallyvane_jdk_bin PARENT_PATH _tallyvane_jdk)
    if(EXISTS "${_tallyvane_jdk}/include/jni.h")
      set(JAVA_HOME "${_tallyvane_jdk}" CACHE PATH "The JDK (derived from javac)")
    endif()
  endif()
endif()

if(CMAKE_CROSSCOMPILING)
  # Only jni_md.h differs between platforms: a cross build takes the build machine's jni.h with
  # its target's, the Linux one for every 64-bit Linux, the project's own for Windows.
  find_path(TALLYVANE_JNI_INCLUDE_DIR jni.h
    HINTS "${JAVA_HOME}/include" "$ENV{JAVA_HOME}/include"
    PATHS /usr/lib/jvm/default-java/include
    NO_CMAKE_FIND_ROOT_PATH
    DOC "The build machine's JDK include folder with jni.h")
  set(_tallyvane_jni_md "${TALLYVANE_JNI_INCLUDE_DIR}/linux")
  if(WIN32)
    set(_tallyvane_jni_md "${PROJECT_SOURCE_DIR}/platform/windows")
  endif()
  if(NOT TALLYVANE_JNI_INCLUDE_DIR OR NOT EXISTS "${_tallyvane_jni_md}/jni_md.h")
    message(FATAL_ERROR
      "No jni.h (with linux/jni_md.h for Linux) on the build machine for the ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR} build: "
      "install a JDK (Debian: openjdk-17-jdk-headless) or set JAVA_HOME or TALLYVANE_JNI_INCLUDE_DIR to a Linux JDK's include folder.")
  endif()
  # A quoted include looks beside the including file first, so a jni_md.h there would win over
  # the Windows one and give the DLL another platform's types.
  if(WIN32 AND EXISTS "${TALLYVANE_JNI_INCLUDE_DIR}/jni_md.h")
    message(FATAL_ERROR
      "${TALLYVANE_JNI_INCLUDE_DIR} has a jni_md.h of its own next to jni.h, which would take the place of "
      "platform/windows/jni_md.h: point TALLYVANE_JNI_INCLUDE_DIR at a JDK whose machine header lies in a subfolder.")
  endif()
  add_library(tallyvane_jni INTERFACE)
  target_include_directories(tallyvane_jni SYSTEM INTERFACE "${_tallyvane_jni_md}" "${TALLYVANE_JNI_INCLUDE_DIR}")
else()
  # The headers alone: a headless JDK (no AWT) is enough.
  find_package(JNI REQUIRED OPTIONAL_COMPONENTS JVM)
  add_library(tallyvane_jni INTERFACE)
  target_include_directories(tallyvane_jni SYSTEM INTERFACE ${JNI_INCLUDE_DIRS})
endif()

find_package(Java 11 COMPONENTS Development Runtime)
if(Java_FOUND AND Java_JAVA_EXECUTABLE)
  include(UseJava)
  set(TALLYVANE_HAVE_JAVA TRUE)
  # Classes for the oldest JVM the project supports, whatever JDK compiles them.
  set(CMAKE_JAVA_COMPILE_FLAGS --release 11 -encoding UTF-8 -Xlint:all -Werror)
else()
  set(TALLYVANE_HAVE_JAVA FALSE)
  message(STATUS "No JDK to build and run the Java side: the demo and the JVM tests are left out")
endif()

# The property the loader loads the library from; the class path separator of the JVM's machine.
set(TALLYVANE_LIBRARY_PATH_PROPERTY tallyvane.library.path)
if(CMAKE_HOST_WIN32)
  set(TALLYVANE_CLASSPATH_SEPARATOR "$<SEMICOLON>")
else()
  set(TALLYVANE_CLASSPATH_SEPARATOR ":")
endif()
