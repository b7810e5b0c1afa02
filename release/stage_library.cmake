# cmake -DLIBRARY=<built library> -DOUTPUT=<file to ship> -DFORMAT=elf|pe [-DSTRIP=ON]
#       -DNM=... -DOBJDUMP=... -DOBJCOPY=... (the tools of the library's toolchain)
#       -DSCANNER=<tallyvane_scan_plaintext> -DSTRINGS=<strings file> -DEXPORT=<symbol>
#       [-DKEY_SEARCH=<tallyvane_key_search> -DKEY_FILE=<key file>]
#       -DTESTS=<the source tree's tests/> [-DELF_CHECK=<tallyvane-elf>] -P stage_library.cmake
#
# Makes OUTPUT from LIBRARY (stripped with OBJCOPY when STRIP is set) and keeps it only when
# the copy passes the checks the tests run on every build: exactly the one export (and on
# Windows imports of system DLLs alone), no symbol table and no debug sections, no text of
# the strings file; an ELF library also needs nothing newer than glibc 2.17, no library but
# glibc's and no import that tests/shipped/linux_imports.txt does not list, and binds them all
# at load time. A failed check leaves no OUTPUT behind and fails the build.
cmake_minimum_required(VERSION 3.25)
foreach(setting LIBRARY OUTPUT FORMAT NM OBJDUMP OBJCOPY SCANNER STRINGS EXPORT TESTS)
  if(NOT ${setting})
    message(FATAL_ERROR "stage_library.cmake needs -D${setting}=...")
  endif()
endforeach()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
set(candidate "${OUTPUT}.candidate")
file(REMOVE "${OUTPUT}" "${candidate}")
if(STRIP)
  execute_process(COMMAND "${OBJCOPY}" --strip-all "${LIBRARY}" "${candidate}"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} --strip-all ${LIBRARY} failed: ${errors}")
  endif()
else()
  file(COPY_FILE "${LIBRARY}" "${candidate}")
endif()

# One check a list item, its arguments separated by |.
set(checks)
if(FORMAT STREQUAL "elf")
  list(APPEND checks "-DNM=${NM}|-DOBJDUMP=${OBJDUMP}|-DLIBRARY=${candidate}|-DCHECK=exports|-DEXPECTED=${EXPORT}|-P|${TESTS}/service/check_exports.cmake")
elseif(FORMAT STREQUAL "pe")
  list(APPEND checks
    "-DOBJDUMP=${OBJDUMP}|-DDLL=${candidate}|-DCHECK=exports|-DEXPORTS=${EXPORT}|-P|${TESTS}/windows/check_dll.cmake"
    "-DOBJDUMP=${OBJDUMP}|-DDLL=${candidate}|-DCHECK=imports|-P|${TESTS}/windows/check_dll.cmake")
else()
  message(FATAL_ERROR "stage_library.cmake: FORMAT must be elf or pe, not ${FORMAT}")
endif()
get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
list(APPEND checks "-DNM=${NM}|-DOBJDUMP=${OBJDUMP}|-DFILE=${candidate}|-P|${here}/check_stripped.cmake")

set(failures "")
foreach(check IN LISTS checks)
  string(REPLACE "|" ";" arguments "${check}")
  execute_process(COMMAND "${CMAKE_COMMAND}" ${arguments}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(APPEND failures "\n${output}")
  endif()
endforeach()
if(KEY_SEARCH)
  execute_process(COMMAND "${KEY_SEARCH}" --key-file "${KEY_FILE}" "${candidate}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(APPEND failures "\n${output}")
  endif()
endif()
if(ELF_CHECK AND FORMAT STREQUAL "elf")
  execute_process(COMMAND "${ELF_CHECK}" check "${candidate}" --floor GLIBC_2.17
                          --needed libc.so.6,libpthread.so.0,libdl.so.2 --bind-now
                          --imports "${TESTS}/shipped/linux_imports.txt"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(APPEND failures "\n${output}")
  endif()
endif()
execute_process(COMMAND "${SCANNER}" "${STRINGS}" "${candidate}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  string(APPEND failures "\n${output}")
endif()

if(failures)
  file(REMOVE "${candidate}")
  message(FATAL_ERROR "${LIBRARY} is not fit to ship:${failures}")
endif()
file(RENAME "${candidate}" "${OUTPUT}")
message(STATUS "${OUTPUT}: one export, stripped, no plaintext, no key, nothing above its floor")
