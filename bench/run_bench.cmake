# Runs the benchmarks and prints the report; the bench.all and bench.smoke tests call it:
#   cmake -DMODE=all|smoke -DBENCH=<tallyvane_bench> -DREPORT=<tallyvane_bench_report>
#         -DOUTPUT_DIR=<dir> [-DJAVA=<java> -DCLASSPATH=<path> -DLIBRARY_PROPERTY=<property>
#         -DSERVICE_LIBRARY=<file> -DFLOOR_LIBRARY=<file>
#         -DFIRST_REQUEST=<tallyvane_first_request> -DFIRST_REQUEST_JAR=<jar>]
#         [-DSIZE_TOOL=<tallyvane-elf> -DSIZED_LIBRARIES=<file>;...] -P run_bench.cmake
#
# all: every benchmark in repetitions, interleaved at random with the others so that a busy
# spell of the machine spreads over all of them; medians only. smoke: one short run of each,
# for CI, whose figures mean nothing. Neither judges a time; a benchmark that fails or a result
# that is missing fails the run.
if(MODE STREQUAL "smoke")
  message("bench.smoke: every benchmark once, very briefly, to show that it runs; "
          "its figures mean nothing")
  set(native_options --benchmark_min_time=0.000001 --benchmark_repetitions=1)
  # calls per repetition, repetitions, warm-up calls per variant
  set(jni_options 20 1 20)
  set(first_rounds 1)
else()
  # Many short repetitions rather than a few long ones: a slow spell then spoils a few samples
  # of every benchmark, which the medians leave out, instead of whole ones.
  set(native_options
    --benchmark_min_time=0.03 --benchmark_repetitions=41
    --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true)
  set(jni_options 50000 61 300000)
  set(first_rounds 41)
endif()

file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
set(native_results "${OUTPUT_DIR}/native.tsv")
set(jni_results "${OUTPUT_DIR}/jni.tsv")

execute_process(COMMAND "${BENCH}" ${native_options} "--benchmark_out=${native_results}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the native benchmarks failed (${result})")
endif()

set(report_options --native "${native_results}")
if(JAVA)
  # Not under -Xcheck:jni, which would measure the checks; the JVM tests run with them.
  execute_process(
    COMMAND "${JAVA}" "-D${LIBRARY_PROPERTY}=${SERVICE_LIBRARY}"
            "-Dtallyvane.bench.floor.path=${FLOOR_LIBRARY}"
            -cp "${CLASSPATH}" tallyvane.bench.CallBench "${jni_results}" ${jni_options}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the JNI benchmark failed (${result})")
  endif()
  list(APPEND report_options --jni "${jni_results}")

  # Whole JVM launches, each a first request, in a java.io.tmpdir of their own: unpacked from
  # the jar, pointed at the library unpacked beforehand, and loading no library at all.
  set(first_results "${OUTPUT_DIR}/first-request.tsv")
  set(first_tmp "${OUTPUT_DIR}/first-request-tmp")
  set(unpacked "${OUTPUT_DIR}/first-request-library/libtallyvane.so")
  file(MAKE_DIRECTORY "${first_tmp}" "${OUTPUT_DIR}/first-request-library")
  file(COPY_FILE "${SERVICE_LIBRARY}" "${unpacked}")
  set(launch "${JAVA}" "-Djava.io.tmpdir=${first_tmp}" -jar)
  execute_process(
    COMMAND "${FIRST_REQUEST}" "${first_results}" ${first_rounds}
            -- firstRequest/fromJar ${launch} "${FIRST_REQUEST_JAR}"
            -- firstRequest/preExtracted "${JAVA}" "-D${LIBRARY_PROPERTY}=${unpacked}" "-Djava.io.tmpdir=${first_tmp}" -jar "${FIRST_REQUEST_JAR}"
            -- firstRequest/noLibrary ${launch} "${FIRST_REQUEST_JAR}" none
    WORKING_DIRECTORY "${OUTPUT_DIR}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the first-request benchmark failed (${result})")
  endif()
  file(GLOB left "${first_tmp}/*")
  if(left)
    message(FATAL_ERROR "the first-request launches left ${left}")
  endif()
  list(APPEND report_options --startup "${first_results}")
endif()

# The report also goes to a file, free of the test number that CTest puts before every line.
set(report "${OUTPUT_DIR}/report.txt")
execute_process(COMMAND "${REPORT}" ${report_options}
  OUTPUT_FILE "${report}" RESULT_VARIABLE result)
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${report}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the report is incomplete (${result})")
endif()

# What each library takes: the file, and its loaded sections.
if(SIZE_TOOL)
  execute_process(COMMAND "${SIZE_TOOL}" size ${SIZED_LIBRARIES} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the libraries' sizes could not be read (${result})")
  endif()
endif()
