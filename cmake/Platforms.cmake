# The platform table, platform/platforms.txt, read once for the whole build:
#   TALLYVANE_PLATFORM_TABLE                 the table's file
#   TALLYVANE_PLATFORMS                      every row's name, in the table's order
#   TALLYVANE_PLATFORM_<name>_<COLUMN>       a row's OS, ARCH, LIBC, TOOLCHAIN, LIBRARY, TESTS and
#                                            EMULATOR (empty where the table says -)
#   TALLYVANE_NATIVE_PLATFORM                the row this tree builds: its system and processor,
#                                            a row with a library of its own
include_guard(GLOBAL)
set(TALLYVANE_PLATFORM_TABLE "${PROJECT_SOURCE_DIR}/platform/platforms.txt")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TALLYVANE_PLATFORM_TABLE}")
set(_tallyvane_platform_columns OS ARCH LIBC TOOLCHAIN LIBRARY TESTS EMULATOR)
set(TALLYVANE_PLATFORMS)
file(STRINGS "${TALLYVANE_PLATFORM_TABLE}" _tallyvane_rows REGEX "^[^# ]")
foreach(_tallyvane_row IN LISTS _tallyvane_rows)
  string(REGEX REPLACE " +" ";" _tallyvane_row "${_tallyvane_row}")
  list(LENGTH _tallyvane_row _tallyvane_cells)
  if(NOT _tallyvane_cells EQUAL 8)
    message(FATAL_ERROR "${TALLYVANE_PLATFORM_TABLE}: a row has 8 columns: ${_tallyvane_row}")
  endif()
  list(POP_FRONT _tallyvane_row _tallyvane_name)
  list(APPEND TALLYVANE_PLATFORMS "${_tallyvane_name}")
  foreach(_tallyvane_column IN LISTS _tallyvane_platform_columns)
    list(POP_FRONT _tallyvane_row _tallyvane_cell)
    if(_tallyvane_cell STREQUAL "-")
      set(_tallyvane_cell "")
    endif()
    set(TALLYVANE_PLATFORM_${_tallyvane_name}_${_tallyvane_column} "${_tallyvane_cell}")
  endforeach()
endforeach()

# The loader's names: the system in lower case, amd64/x64 as x86_64 and arm64 as aarch64.
string(TOLOWER "${CMAKE_SYSTEM_NAME}" _tallyvane_os)
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _tallyvane_arch)
string(REGEX REPLACE "^(amd64|x64)$" "x86_64" _tallyvane_arch "${_tallyvane_arch}")
string(REGEX REPLACE "^arm64$" "aarch64" _tallyvane_arch "${_tallyvane_arch}")
set(TALLYVANE_NATIVE_PLATFORM)
foreach(_tallyvane_name IN LISTS TALLYVANE_PLATFORMS)
  if(NOT TALLYVANE_NATIVE_PLATFORM AND TALLYVANE_PLATFORM_${_tallyvane_name}_OS STREQUAL _tallyvane_os
     AND TALLYVANE_PLATFORM_${_tallyvane_name}_ARCH STREQUAL _tallyvane_arch
     AND TALLYVANE_PLATFORM_${_tallyvane_name}_LIBRARY MATCHES "^${_tallyvane_name}/")
    set(TALLYVANE_NATIVE_PLATFORM "${_tallyvane_name}")
  endif()
endforeach()
if(NOT TALLYVANE_NATIVE_PLATFORM)
  message(FATAL_ERROR "No row of ${TALLYVANE_PLATFORM_TABLE} builds for ${_tallyvane_os} ${_tallyvane_arch}: add one")
endif()
