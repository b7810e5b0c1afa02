# tallyvane_natives_jar(JAR [LIBRARIES <platform> <file>...] [FILES <entry> <file>...] [ENTRIES <input>...]
#                       [MANIFEST <file>] [EPOCH <seconds>] [DEPENDS <dep>...])
# A jar of natives as the loader finds them (the release's, the bench's, the JVM tests'), packed by
# tallyvane.tools.Pack (tools/java/; TALLYVANE_PACK runs it, on TALLYVANE_PACK_DEPENDS): each
# LIBRARIES' file under tallyvane/natives/<its row's LIBRARY>, the FILES, and the ENTRIES as Pack
# takes them (<folder>|<path>: every file under <folder>/<path>).
set(TALLYVANE_PACK "${Java_JAVA_EXECUTABLE}" -cp "$<TARGET_PROPERTY:tallyvane_pack,JAR_FILE>" tallyvane.tools.Pack)
set(TALLYVANE_PACK_DEPENDS tallyvane_pack "$<TARGET_PROPERTY:tallyvane_pack,JAR_FILE>")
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
  # Without EPOCH, 1980-01-01 00:00:02, the zip format's first time.
  add_custom_command(OUTPUT "${JAR}" COMMAND ${TALLYVANE_PACK} jar "${JAR}"
      "$<IF:$<BOOL:${arg_EPOCH}>,${arg_EPOCH},315532802>" ${arg_ENTRIES}
    DEPENDS ${arg_DEPENDS} ${arg_MANIFEST} ${TALLYVANE_PACK_DEPENDS} COMMENT "Packing ${JAR}" VERBATIM)
endfunction()
