# Toolchain for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu).
#
#   cmake --workflow --preset aarch64
#   cmake -S . -B build/arm --toolchain cmake/aarch64-linux-gnu.cmake
#
# Tests run under qemu's user-mode emulator through CMAKE_CROSSCOMPILING_EMULATOR
# (tests/aarch64/qemu-run.sh), which reports them skipped where qemu is not installed. The JVM
# tests start the arm64 JDK in TALLYVANE_TARGET_JAVA_HOME through it (Debian, with the arm64
# architecture added: openjdk-17-jdk-headless:arm64).

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TALLYVANE_CROSS_TRIPLET aarch64-linux-gnu)

find_program(CMAKE_C_COMPILER NAMES ${TALLYVANE_CROSS_TRIPLET}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${TALLYVANE_CROSS_TRIPLET}-g++)
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR
    "No ${TALLYVANE_CROSS_TRIPLET}-g++: install the Debian package g++-${TALLYVANE_CROSS_TRIPLET}.")
endif()

# The test programs and tools link the compiler's runtime in, so that they run on an ARM machine
# with an older libstdc++ than this compiler's; glibc stays shared. The shipped library links
# no C++ runtime at all (service/CMakeLists.txt).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")

# Headers and libraries come from the cross tree only; programs (javac, the build machine's
# tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TALLYVANE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(TALLYVANE_TARGET_JAVA_HOME /usr/lib/jvm/java-17-openjdk-arm64 CACHE PATH
    "An aarch64 JDK for the JVM tests, run under CMAKE_CROSSCOMPILING_EMULATOR (missing: they are skipped)")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../tests/aarch64/qemu-run.sh" ABSOLUTE)
endif()
