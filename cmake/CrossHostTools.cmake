# The build machine's tools for a cross build, whose own programs run only on the target:
# tallyvane-gen writes its shares and table, the plaintext scan, key search and tallyvane-elf check
# it. A tree for the build machine exports them (the root CMakeLists.txt); a cross tree imports
# them as host::<tool> from the tree TALLYVANE_HOST_TOOLS names (the cross presets: build/default;
# a release: its own). They take every key from a key file, so one build serves every key.
#   tallyvane_host_program(VAR PROGRAM)   VAR = that tool of the build machine, for a command
include_guard(GLOBAL)
set(TALLYVANE_HOST_PROGRAMS tallyvane-gen tallyvane_scan_plaintext tallyvane_key_search tallyvane-elf)
set(TALLYVANE_HOST_TOOLS "" CACHE PATH "A cross build: the build tree for the build machine whose tools it runs")
if(CMAKE_CROSSCOMPILING)
  include("${TALLYVANE_HOST_TOOLS}/tallyvane-host-tools.cmake" OPTIONAL)
  foreach(_tallyvane_tool IN LISTS TALLYVANE_HOST_PROGRAMS)
    set(_tallyvane_location "")
    if(TARGET host::${_tallyvane_tool})
      get_target_property(_tallyvane_location host::${_tallyvane_tool} LOCATION)
    endif()
    if(NOT EXISTS "${_tallyvane_location}")
      message(FATAL_ERROR "A cross build runs the build machine's ${_tallyvane_tool} from the tree that "
        "TALLYVANE_HOST_TOOLS names (\"${TALLYVANE_HOST_TOOLS}\"), which has not built it. Build the tools first:\n"
        "  cmake --preset default && cmake --build --preset tools")
    endif()
  endforeach()
endif()
function(tallyvane_host_program VAR PROGRAM)
  if(NOT PROGRAM IN_LIST TALLYVANE_HOST_PROGRAMS)
    message(FATAL_ERROR "${PROGRAM} is not one of the build machine's tools: ${TALLYVANE_HOST_PROGRAMS}")
  elseif(CMAKE_CROSSCOMPILING)
    set(${VAR} "$<TARGET_FILE:host::${PROGRAM}>" PARENT_SCOPE)
  else()
    set(${VAR} "$<TARGET_FILE:${PROGRAM}>" PARENT_SCOPE)
  endif()
endfunction()
