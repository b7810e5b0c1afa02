# tallyvane_copy_checkout(SOURCE_DIR DESTINATION): copies the source as it stands, edits
# included, to DESTINATION, as another checkout of it: git's files where git knows the tree, else
# every file but build trees.
include_guard(GLOBAL)

function(tallyvane_copy_checkout source destination)
  file(MAKE_DIRECTORY "${destination}")
  find_package(Git QUIET)
  set(files)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${source}" ls-files --cached --others --exclude-standard
      RESULT_VARIABLE result OUTPUT_VARIABLE listed ERROR_QUIET)
    if(result EQUAL 0)
      string(REGEX REPLACE "\n$" "" listed "${listed}")
      string(REPLACE "\n" ";" files "${listed}")
    endif()
  endif()
  if(NOT files)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${source}" "${source}/*")
    list(FILTER files EXCLUDE REGEX "^(build|out|\\.git)/")
  endif()
  foreach(file IN LISTS files)
    if(EXISTS "${source}/${file}" AND NOT IS_DIRECTORY "${source}/${file}")
      get_filename_component(folder "${destination}/${file}" DIRECTORY)
      file(MAKE_DIRECTORY "${folder}")
      file(COPY_FILE "${source}/${file}" "${destination}/${file}")
    endif()
  endforeach()
endfunction()
