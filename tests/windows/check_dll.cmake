# cmake -DOBJDUMP=<objdump of the toolchain> -DDLL=<file> -DCHECK=imports -P check_dll.cmake
# cmake -DOBJDUMP=<objdump of the toolchain> -DDLL=<file> -DCHECK=exports -DEXPORTS=<name>;...
#       -P check_dll.cmake
#
# imports: fails unless every DLL the import table names is a Windows system DLL: KERNEL32.dll,
#   msvcrt.dll or a UCRT API set (api-ms-win-*). A mingw-w64 runtime DLL such as libstdc++-6.dll
#   is not on a Windows machine, and Java would refuse the library: "Can't find dependent
#   libraries".
# exports: fails unless the export table holds exactly the names EXPORTS and nothing else, not
#   even an export by ordinal only.
cmake_minimum_required(VERSION 3.25)
foreach(setting OBJDUMP DLL CHECK)
  if(NOT ${setting})
    message(FATAL_ERROR "check_dll.cmake needs -D${setting}=...")
  endif()
endforeach()

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${errors}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${output}")

if(CHECK STREQUAL "imports")
  set(imports)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*DLL Name: (.+)$")
      string(STRIP "${CMAKE_MATCH_1}" name)
      list(APPEND imports "${name}")
    endif()
  endforeach()
  set(problems "")
  set(kernel FALSE)
  foreach(name IN LISTS imports)
    string(TOLOWER "${name}" lower)
    if(lower STREQUAL "kernel32.dll")
      set(kernel TRUE)
    elseif(NOT lower STREQUAL "msvcrt.dll" AND NOT lower MATCHES "^api-ms-win-.+\\.dll$")
      string(APPEND problems "\n  ${DLL} imports ${name}, which is not a Windows system DLL")
    endif()
  endforeach()
  # Every Windows program imports KERNEL32.dll: without it the table was not read at all.
  if(NOT kernel)
    string(APPEND problems "\n  no import of KERNEL32.dll found in the output of ${OBJDUMP} -p")
  endif()
  if(problems)
    message(FATAL_ERROR "Imports [${imports}]:${problems}")
  endif()
  message(STATUS "${DLL} imports only Windows system DLLs: ${imports}")

elseif(CHECK STREQUAL "exports")
  set(names)
  set(address_entries "")
  set(in_names FALSE)
  foreach(line IN LISTS lines)
    # The count comes first; the table's address, on a line of the same name, later.
    if(address_entries STREQUAL "" AND line MATCHES "^[ \t]*Export Address Table[ \t]+([0-9A-Fa-f]+)$")
      set(address_entries "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(in_names TRUE)
    elseif(in_names AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] (.+)$")
      string(STRIP "${CMAKE_MATCH_1}" name)
      list(APPEND names "${name}")
    elseif(in_names)
      set(in_names FALSE)
    endif()
  endforeach()
  list(LENGTH EXPORTS expected_count)
  if(address_entries STREQUAL "")
    set(address_entries 0)  # no export directory at all
  endif()
  math(EXPR address_count "0x${address_entries}")
  list(SORT names)
  set(expected ${EXPORTS})
  list(SORT expected)
  if(NOT names STREQUAL expected OR NOT address_count EQUAL expected_count)
    message(FATAL_ERROR "${DLL} exports ${address_count} entr(y/ies), by name [${names}]; "
                        "expected exactly [${expected}]")
  endif()
  message(STATUS "${DLL} exports exactly ${expected}")

else()
  message(FATAL_ERROR "check_dll.cmake: CHECK must be imports or exports, not ${CHECK}")
endif()
