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
set(TALLYVANE_CROSS_LINK_FLAGS "-static-libstdc++ -static-libgcc")
set(TALLYVANE_CROSS_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/aarch64/qemu-run.sh")
include("${CMAKE_CURRENT_LIST_DIR}/cross-toolchain.cmake")

set(TALLYVANE_TARGET_JAVA_HOME /usr/lib/jvm/java-17-openjdk-arm64 CACHE PATH
    "An aarch64 JDK for the JVM tests, run under CMAKE_CROSSCOMPILING_EMULATOR (missing: they are skipped)")
