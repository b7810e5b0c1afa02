# Toolchain for 64-bit Windows with Debian's mingw-w64 cross compiler (g++-mingw-w64-x86-64-posix):
#   cmake --workflow --preset windows
#   cmake -S . -B build/win --toolchain cmake/mingw-w64-x86_64.cmake -DTALLYVANE_HOST_TOOLS=build/default
# The posix flavour's libstdc++ has std::mutex (through winpthread); the win32 one has none. Its
# drivers are named, so that the machine's alternatives for the unsuffixed names do not matter.
# Tests run under Wine (the platform table's wine-run.sh: a throwaway prefix, no display, skipped
# where Wine is missing), or through a CMAKE_CROSSCOMPILING_EMULATOR of your own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TALLYVANE_CROSS_TRIPLET x86_64-w64-mingw32)
set(TALLYVANE_CROSS_SUFFIX -posix)
set(TALLYVANE_CROSS_PACKAGE g++-mingw-w64-x86-64-posix)
find_program(CMAKE_RC_COMPILER NAMES ${TALLYVANE_CROSS_TRIPLET}-windres)
# Every program links the compiler's runtime in (libstdc++, libgcc, winpthread), to run on
# Windows and under Wine without the mingw-w64 DLLs. The shipped DLL links no C++ runtime at all.
set(TALLYVANE_CROSS_LINK_FLAGS "-static")
include("${CMAKE_CURRENT_LIST_DIR}/cross-toolchain.cmake")
