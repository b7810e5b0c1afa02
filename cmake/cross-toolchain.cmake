# What both cross toolchain files share, for TALLYVANE_CROSS_TRIPLET: headers and libraries
# from the cross tree /usr/<triplet> only, programs (javac, the build machine's tools) from the
# build machine; every program and library linked with TALLYVANE_CROSS_LINK_FLAGS; the tests
# run through TALLYVANE_CROSS_EMULATOR unless CMAKE_CROSSCOMPILING_EMULATOR is set.
set(CMAKE_FIND_ROOT_PATH /usr/${TALLYVANE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
foreach(kind LIBRARY INCLUDE PACKAGE)
  set(CMAKE_FIND_ROOT_PATH_MODE_${kind} ONLY)
endforeach()
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "${TALLYVANE_CROSS_LINK_FLAGS}")
endforeach()
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR "${TALLYVANE_CROSS_EMULATOR}" ABSOLUTE)
endif()
