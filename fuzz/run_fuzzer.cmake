# Runs one fuzz target for CTest:
#   cmake -DFUZZER=<executable> -DNAME=<target> -DSEEDS=<dir> -DREGRESSIONS=<dir> -DWORK=<dir>
#         -DARTIFACTS=<dir> -DSECONDS=<n> [-DMAX_LEN=<bytes>] [-DDICT=<file>] -P run_fuzzer.cmake
#
# First every regression input is run once on its own, so that a fault that returns is named by
# its input. Then the fuzzer runs for SECONDS from the work corpus (kept between runs), the
# seeds and the regression inputs, adding what it finds to the work corpus only. Any failure
# fails the test and names the input that caused it.
# A hang of 10 s on one input counts as a finding, as does more than 2 GB of memory.
set(options -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
if(MAX_LEN)
  list(APPEND options -max_len=${MAX_LEN})
endif()
if(DICT)
  list(APPEND options "-dict=${DICT}")
endif()
file(MAKE_DIRECTORY "${WORK}" "${ARTIFACTS}")
get_filename_component(log "${ARTIFACTS}" DIRECTORY)
set(log "${log}/${NAME}.log")

# Crash reports are fatal; leaks are looked for after every input (libFuzzer's -detect_leaks).
set(ENV{ASAN_OPTIONS} "abort_on_error=1:detect_leaks=1:$ENV{ASAN_OPTIONS}")
set(ENV{UBSAN_OPTIONS} "halt_on_error=1:abort_on_error=1:print_stacktrace=1:$ENV{UBSAN_OPTIONS}")

# The end of a log, as text (libFuzzer's lines hold brackets, which CMake lists do not keep).
function(show_tail file characters)
  file(READ "${file}" text)
  string(LENGTH "${text}" length)
  if(length GREATER characters)
    math(EXPR first "${length} - ${characters}")
    string(SUBSTRING "${text}" ${first} -1 text)
    set(text "...${text}")
  endif()
  message("${text}")
endfunction()

set(regressions)
if(IS_DIRECTORY "${REGRESSIONS}")
  file(GLOB regressions LIST_DIRECTORIES false "${REGRESSIONS}/*")
  list(SORT regressions)
endif()
foreach(input IN LISTS regressions)
  execute_process(COMMAND "${FUZZER}" ${options} "-artifact_prefix=${ARTIFACTS}/" "${input}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message("${output}")
    message(FATAL_ERROR "fuzz.${NAME}: the regression input ${input} fails again (${result})")
  endif()
endforeach()
list(LENGTH regressions replayed)

set(corpora "${WORK}" "${SEEDS}")
if(IS_DIRECTORY "${REGRESSIONS}")
  list(APPEND corpora "${REGRESSIONS}")
endif()
# Inputs kept from an earlier failed run stay until they are looked at; only new ones are named.
file(GLOB before LIST_DIRECTORIES false "${ARTIFACTS}/*")
execute_process(
  COMMAND "${FUZZER}" ${options} -max_total_time=${SECONDS} "-artifact_prefix=${ARTIFACTS}/"
          ${corpora}
  RESULT_VARIABLE result OUTPUT_FILE "${log}" ERROR_FILE "${log}")

if(NOT result EQUAL 0)
  show_tail("${log}" 12000)
  file(GLOB found LIST_DIRECTORIES false "${ARTIFACTS}/*")
  if(before)
    list(REMOVE_ITEM found ${before})
  endif()
  set(advice "")
  foreach(input IN LISTS found)
    get_filename_component(file "${input}" NAME)
    string(APPEND advice "\n  ${input}\n    keep it: copy it to fuzz/regressions/${NAME}/${file}")
  endforeach()
  message(FATAL_ERROR "fuzz.${NAME} failed (${result}); full log: ${log}; input:${advice}")
endif()

# The closing statistics: how many inputs ran and how large the corpus grew.
file(STRINGS "${log}" stats REGEX "^(stat::|#[0-9]+[ \t]+DONE)")
string(REPLACE ";" "\n" stats "${stats}")
message("fuzz.${NAME}: ${replayed} regression inputs replayed, ${SECONDS} s fuzzed, no finding\n${stats}")
