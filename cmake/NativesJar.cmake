# A jar of natives as the loader finds them, for the release, the bench and the JVM tests, packed by
# the project's tallyvane.tools.Pack (tools/java/): each library under tallyvane/natives/<its row's
# LIBRARY>, stored (inflating one costs the first request more than it saves), the rest deflated.
# The same files give the same bytes: entries sorted by name, each stamped with EPOCH.
# tallyvane_natives_jar(JAR [LIBRARIES <platform> <file>...] [FILES <entry> <file>...]
#                       [ENTRIES <folder>|<path>...] [MANIFEST <file>] [EPOCH <seconds>] [DEPENDS <dep>...])
#   packs JAR from the LIBRARIES, the FILES and every file under each ENTRIES' <folder>/<path>.
function(tallyvane_natives_jar JAR)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MANIFEST;EPOCH" "LIBRARIES;FILES;ENTRIES;DEPENDS")
  while(arg_LIBRARIES)
    list(POP_FRONT arg_LIBRARIES platform file)
    list(APPEND arg_FILES "tallyvane/natives/${TALLYVANE_PLATFORM_${platform}_LIBRARY}" "${file}")
  endwhile()
  while(arg_FILES)
    list(POP_FRONT arg_FILES entry file)
    list(APPEND arg_ENTRIES "${entry}=${file}")
    list(APPEND arg_DEPENDS "${file}")
  endwhile()
  if(arg_MANIFEST)
    list(PREPEND arg_ENTRIES --manifest "${arg_MANIFEST}")
  endif()
  if(NOT arg_EPOCH)
    set(arg_EPOCH 315532802)
  endif()
  set(pack "$<TARGET_PROPERTY:tallyvane_pack,JAR_FILE>")
  add_custom_command(OUTPUT "${JAR}"
    COMMAND "${Java_JAVA_EXECUTABLE}" -cp "${pack}" tallyvane.tools.Pack jar "${JAR}" "${arg_EPOCH}" ${arg_ENTRIES}
    DEPENDS ${arg_DEPENDS} ${arg_MANIFEST} tallyvane_pack "${pack}" COMMENT "Packing ${JAR}" VERBATIM)
endfunction()
