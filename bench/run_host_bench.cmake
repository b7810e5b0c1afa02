# The host check's and the lock's cost to a caller, in real JVMs: the bench.host tests call it.
#   cmake -DMODE=all|smoke -DJAVA=<java> -DJDK_BIN=<bin with jarsigner> -DKEYS=<folder>
#         -DLIBRARY_PROPERTY=<property> -DSERVICE_LIBRARY=<file> -DPINNED_LIBRARY=<file>
#         -DSERVICE_JAR=... -DUTILS_JAR=... -DBENCH_JAR=... -DWORK=<folder> -P run_host_bench.cmake
#
# First request: fresh JVMs, alternately with the library that pins KEYS/vendor.pem and with the
# same library without a pin, on one class path of the bench's jars and 10 filler jars, every
# jar signed with the vendor key; the median first call of each, and their ratio. The same again
# with Debian's jars from /usr/share/java behind them, re-signed here.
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

# first_request(PREFIX CLASS_PATH): PREFIX_pinned_ms, PREFIX_unpinned_ms and PREFIX_ratio, from
# interleaved fresh JVMs with the pinned library and without the pin.
function(first_request prefix path)
  set(pinned)
  set(unpinned)
  foreach(launch RANGE 1 ${launches})
    foreach(variant pinned unpinned)
      if(variant STREQUAL "pinned")
        set(library "${PINNED_LIBRARY}")
      else()
        set(library "${SERVICE_LIBRARY}")
      endif()
      run(output "${JAVA}" "-D${LIBRARY_PROPERTY}=${library}" -cp "${path}" tallyvane.bench.HostBench first)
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
  set(${prefix}_pinned_ms ${pinned_ms} PARENT_SCOPE)
  set(${prefix}_unpinned_ms ${unpinned_ms} PARENT_SCOPE)
  set(${prefix}_ratio ${first_ratio} PARENT_SCOPE)
endfunction()
first_request(filler "${class_path}")
math(EXPR jar_kb "${jar_bytes} / 1024")

# Real dependencies: Debian's jars from /usr/share/java (the first 70 by name that are not signed
# and name no others, 3 for the smoke run), copied and signed with the vendor key here, behind
# the bench's own jars.
set(debian_line "firstRequest, pin, Debian's jars: none found in /usr/share/java (install a package that ships jars, such as libcommons-lang3-java) (information)\n")
file(GLOB debian_jars LIST_DIRECTORIES false /usr/share/java/*.jar)
set(real)
foreach(jar IN LISTS debian_jars)
  if(NOT IS_SYMLINK "${jar}")
    list(APPEND real "${jar}")
  endif()
endforeach()
# Those whose Class-Path names none of the others: a vendor ships and re-signs what they name too.
if(real)
  run(standalone "${JAVA}" -cp "${BENCH_JAR}" tallyvane.bench.HostBench standalone ${real})
  string(REGEX REPLACE "\n$" "" standalone "${standalone}")
  string(REPLACE "\n" ";" real "${standalone}")
endif()
list(SORT real)
set(wanted 70)
if(MODE STREQUAL "smoke")
  set(wanted 3)
endif()
list(LENGTH real found)
if(found GREATER ${wanted})
  list(SUBLIST real 0 ${wanted} real)
endif()
if(real)
  file(MAKE_DIRECTORY "${WORK}/debian")
  set(debian_path "${class_path}")
  set(debian_count 0)
  set(debian_bytes 0)
  foreach(jar IN LISTS real)
    get_filename_component(name "${jar}" NAME)
    file(COPY_FILE "${jar}" "${WORK}/debian/${name}")
    execute_process(COMMAND "${JDK_BIN}/jarsigner" -keystore "${KEYS}/vendor.p12" -storetype PKCS12
                            -storepass tallyvane-test "${WORK}/debian/${name}" vendor
      RESULT_VARIABLE signed OUTPUT_QUIET ERROR_QUIET)
    if(signed EQUAL 0)
      string(APPEND debian_path "${sep}${WORK}/debian/${name}")
      file(SIZE "${WORK}/debian/${name}" size)
      math(EXPR debian_bytes "${debian_bytes} + ${size}")
      math(EXPR debian_count "${debian_count} + 1")
    endif()
  endforeach()
  first_request(debian "${debian_path}")
  math(EXPR debian_mb "${debian_bytes} / 1048576")
  set(debian_line "firstRequest, pin, 13 jars and ${debian_count} of Debian's (${debian_mb} MB), each signed: ours ${debian_pinned_ms} ms, without pin ${debian_unpinned_ms} ms, ratio ${debian_ratio} (information, medians of ${launches} JVMs each)\n")
endif()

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
  "firstRequest, pin, 13 signed jars (10 of ${jar_kb} KB): ours ${filler_pinned_ms} ms, without pin ${filler_unpinned_ms} ms, ratio ${filler_ratio} (information, medians of ${launches} JVMs each)\n"
  "${debian_line}"
  "smallCall beside a ${big_chars}-character request (${big_ms} ms a call), ${small_calls} calls: median ${beside_median} ns, alone ${alone_median} ns, ratio ${median_ratio} (information)\n"
  "smallCall beside it, longest: ${beside_max} ns, alone ${alone_max} ns, ratio ${max_ratio} (information)\n")
string(JOIN "" report ${report})
file(WRITE "${WORK}/report.txt" "${report}")
message("${report}")
