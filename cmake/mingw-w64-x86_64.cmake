# Toolchain for 64-bit Windows with Debian's mingw-w64 cross compiler (g++-mingw-w64-x86-64-posix).
#
#   cmake --workflow --preset windows
#   cmake -S . -B build/win --toolchain cmake/mingw-w64-x86_64.cmake
#
# The posix flavour of the compiler is the one whose libstdc++ has std::mutex (through
# winpthread); the win32 flavour has none.
#
# Tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR (tests/windows/wine-run.sh), which
# gives them a throwaway Wine prefix and no display and reports them skipped where Wine is not
# installed. Set CMAKE_CROSSCOMPILING_EMULATOR yourself to run them some other way.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALLYVANE_CROSS_TRIPLET x86_64-w64-mingw32)

# The -posix drivers by name, so that the machine's alternatives setting for the unsuffixed
# names (which may point at the win32 flavour) does not matter.
find_program(CMAKE_C_COMPILER NAMES ${TALLYVANE_CROSS_TRIPLET}-gcc-posix)
find_program(CMAKE_CXX_COMPILER NAMES ${TALLYVANE_CROSS_TRIPLET}-g++-posix)
find_program(CMAKE_RC_COMPILER NAMES ${TALLYVANE_CROSS_TRIPLET}-windres)
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR
    "No ${TALLYVANE_CROSS_TRIPLET}-g++-posix: install the Debian package g++-mingw-w64-x86-64-posix.")
endif()

# Every program and library links the compiler's runtime in (libstdc++, libgcc, winpthread), so
# that tallyvane-gen.exe and the test programs run on a Windows machine, and under Wine, without
# the mingw-w64 DLLs. The shipped DLL links no C++ runtime at all (service/CMakeLists.txt).
set(TALLYVANE_CROSS_LINK_FLAGS "-static")
set(TALLYVANE_CROSS_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh")
include("${CMAKE_CURRENT_LIST_DIR}/cross-toolchain.cmake")
