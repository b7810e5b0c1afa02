# What the cross toolchain files share, for TALLYVANE_CROSS_TRIPLET: its compilers (with
# TALLYVANE_CROSS_SUFFIX, from the Debian package TALLYVANE_CROSS_PACKAGE); headers and libraries
# from /usr/<triplet> only, programs (javac, the build machine's tools) from the build machine;
# everything linked with TALLYVANE_CROSS_LINK_FLAGS. Tests run through the emulator of the
# platform table's row (cmake/Platforms.cmake) unless CMAKE_CROSSCOMPILING_EMULATOR is set.
find_program(CMAKE_C_COMPILER NAMES ${TALLYVANE_CROSS_TRIPLET}-gcc${TALLYVANE_CROSS_SUFFIX})
find_program(CMAKE_CXX_COMPILER NAMES ${TALLYVANE_CROSS_TRIPLET}-g++${TALLYVANE_CROSS_SUFFIX})
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "No ${TALLYVANE_CROSS_TRIPLET}-g++${TALLYVANE_CROSS_SUFFIX}: install the Debian package ${TALLYVANE_CROSS_PACKAGE}.")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TALLYVANE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
foreach(kind LIBRARY INCLUDE PACKAGE)
  set(CMAKE_FIND_ROOT_PATH_MODE_${kind} ONLY)
endforeach()
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "${TALLYVANE_CROSS_LINK_FLAGS}")
endforeach()
