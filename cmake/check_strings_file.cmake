# cmake -DSTRINGS_FILE=<path> -DNAMED_BY=<setting> -P check_strings_file.cmake
#
# The first command of the table step: a strings file removed since the configure step is
# reported by the setting that names it, not by the generator's failure to open a path.
if(NOT EXISTS "${STRINGS_FILE}" OR IS_DIRECTORY "${STRINGS_FILE}")
  message(FATAL_ERROR "${NAMED_BY} names a strings file that does not exist (any more): "
                      "${STRINGS_FILE}\nRestore it, or set ${NAMED_BY} to the strings file to embed "
                      "and configure again.")
endif()
