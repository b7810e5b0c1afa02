# Toolchain for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu):
#   cmake --workflow --preset aarch64
#   cmake -S . -B build/arm --toolchain cmake/aarch64-linux-gnu.cmake -DTALLYVANE_HOST_TOOLS=build/default
# Tests run under qemu's user-mode emulator (the platform table's, skipped where qemu is
# missing); the JVM tests start the arm64 JDK of TALLYVANE_TARGET_JAVA_HOME through it (Debian,
# with the arm64 architecture added: openjdk-17-jdk-headless:arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TALLYVANE_CROSS_TRIPLET aarch64-linux-gnu)
set(TALLYVANE_CROSS_PACKAGE g++-aarch64-linux-gnu)
# The test programs and tools link the compiler's runtime in, to run on an ARM machine with an
# older libstdc++; glibc stays shared. The shipped library links no C++ runtime at all.
set(TALLYVANE_CROSS_LINK_FLAGS "-static-libstdc++ -static-libgcc")
include("${CMAKE_CURRENT_LIST_DIR}/cross-toolchain.cmake")

set(TALLYVANE_TARGET_JAVA_HOME /usr/lib/jvm/java-17-openjdk-arm64 CACHE PATH
    "An aarch64 JDK for the JVM tests, run under CMAKE_CROSSCOMPILING_EMULATOR (missing: they are skipped)")
