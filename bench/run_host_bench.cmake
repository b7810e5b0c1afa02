# The host check's and the lock's cost to a caller, in real JVMs: the bench.host tests call it.
#   cmake -DMODE=all|smoke -DJAVA=<java> -DJDK_BIN=<bin with jarsigner> -DKEYS=<folder>
#         -DLIBRARY_PROPERTY=<property> -DSERVICE_LIBRARY=<file> -DPINNED_LIBRARY=<file>
#         -DSERVICE_JAR=... -DUTILS_JAR=... -DBENCH_JAR=... -DWORK=<folder> -P run_host_bench.cmake
#
# First request: fresh JVMs, alternately with the library that pins KEYS/vendor.pem and with the
# same library without a pin, on one class path of the bench's jars and 10 filler jars, every
# jar signed with the vendor key; the median first call of each, and their ratio.
# Contention: one thread sends a request of hundreds of millions of characters over and over
# while another makes small calls; their median and longest time beside it against alone.
# Nothing here judges a time: the lines end in "(information)".
cmake_minimum_required(VERSION 3.25)
if(MODE STREQUAL "smoke")
  set(jar_bytes 20000)
  set(launches 1)
  set(big_chars 1000000)
  set(small_calls 100)
else()
  set(jar_bytes 2097152)
  set(launches 11)
  set(big_chars 300000000)
  set(small_calls 1000)
endif()

function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}): ${output}${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

function(median out)
  list(SORT ARGN COMPARE NATURAL)
  list(LENGTH ARGN n)
  math(EXPR middle "${n} / 2")
  list(GET ARGN ${middle} value)
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# ns to ms with two decimals, and a ratio with three, in integer arithmetic.
function(milliseconds out ns)
  math(EXPR whole "${ns} / 1000000")
  math(EXPR hundredths "(${ns} % 1000000) / 10000")
  string(LENGTH "${hundredths}" digits)
  if(digits LESS 2)
    string(PREPEND hundredths "0")
  endif()
  set(${out} "${whole}.${hundredths}" PARENT_SCOPE)
endfunction()
function(ratio out a b)
  math(EXPR thousandths "(${a} * 1000 + ${b} / 2) / ${b}")
  math(EXPR whole "${thousandths} / 1000")
  math(EXPR rest "${thousandths} % 1000 + 1000")
  string(SUBSTRING "${rest}" 1 3 rest)
  set(${out} "${whole}.${rest}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/signed")
set(sep ":")
if(WIN32)
  set(sep ";")
endif()

run(ignored "${JAVA}" -cp "${BENCH_JAR}" tallyvane.bench.HostBench jars "${WORK}/signed" 10 ${jar_bytes})
set(class_path)
foreach(jar "${SERVICE_JAR}" "${UTILS_JAR}" "${BENCH_JAR}")
  get_filename_component(name "${jar}" NAME)
  file(COPY_FILE "${jar}" "${WORK}/signed/${name}")
endforeach()
file(GLOB jars "${WORK}/signed/*.jar")
foreach(jar IN LISTS jars)
  run(ignored "${JDK_BIN}/jarsigner" -keystore "${KEYS}/vendor.p12" -storetype PKCS12
      -storepass tallyvane-test "${jar}" vendor)
  list(APPEND class_path "${jar}")
endforeach()
list(JOIN class_path "${sep}" class_path)

set(pinned)
set(unpinned)
foreach(launch RANGE 1 ${launches})
  foreach(variant pinned unpinned)
    if(variant STREQUAL "pinned")
      set(library "${PINNED_LIBRARY}")
    else()
      set(library "${SERVICE_LIBRARY}")
    endif()
    run(output "${JAVA}" "-D${LIBRARY_PROPERTY}=${library}" -cp "${class_path}" tallyvane.bench.HostBench first)
    if(NOT output MATCHES "first ([0-9]+)")
      message(FATAL_ERROR "no first-request time in: ${output}")
    endif()
    list(APPEND ${variant} ${CMAKE_MATCH_1})
  endforeach()
endforeach()
median(pinned_ns ${pinned})
median(unpinned_ns ${unpinned})
milliseconds(pinned_ms ${pinned_ns})
milliseconds(unpinned_ms ${unpinned_ns})
ratio(first_ratio ${pinned_ns} ${unpinned_ns})
math(EXPR jar_kb "${jar_bytes} / 1024")

run(output "${JAVA}" -Xmx2g "-D${LIBRARY_PROPERTY}=${SERVICE_LIBRARY}"
    -cp "${SERVICE_JAR}${sep}${UTILS_JAR}${sep}${BENCH_JAR}" tallyvane.bench.HostBench contention
    ${big_chars} ${small_calls})
if(NOT output MATCHES "contention ([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+)")
  message(FATAL_ERROR "no contention figures in: ${output}")
endif()
set(alone_median ${CMAKE_MATCH_1})
set(alone_max ${CMAKE_MATCH_2})
set(beside_median ${CMAKE_MATCH_3})
set(beside_max ${CMAKE_MATCH_4})
milliseconds(big_ms ${CMAKE_MATCH_5})
ratio(median_ratio ${beside_median} ${alone_median})
ratio(max_ratio ${beside_max} ${alone_max})

set(report
  "firstRequest, pin, 13 signed jars (10 of ${jar_kb} KB): ours ${pinned_ms} ms, without pin ${unpinned_ms} ms, ratio ${first_ratio} (information, medians of ${launches} JVMs each)\n"
  "smallCall beside a ${big_chars}-character request (${big_ms} ms a call), ${small_calls} calls: median ${beside_median} ns, alone ${alone_median} ns, ratio ${median_ratio} (information)\n"
  "smallCall beside it, longest: ${beside_max} ns, alone ${alone_max} ns, ratio ${max_ratio} (information)\n")
string(JOIN "" report ${report})
file(WRITE "${WORK}/report.txt" "${report}")
message("${report}")
