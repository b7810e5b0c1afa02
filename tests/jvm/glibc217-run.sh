#!/bin/sh
# Starts a JVM on the glibc 2.17 of a sysroot instead of the machine's own C library: the JDK's
# java is run by the sysroot's dynamic loader, with the sysroot's libraries ahead of the JDK's,
# in a clean environment (the old C library asserts on today's locale files, so LC_ALL=C).
#
#   glibc217-run.sh SYSROOT JAVA [ARGUMENT...]
#
# Exit status: the JVM's own, or 77 when SYSROOT holds no loader, which the tests declare as
# their skip code (.ci/run unpacks it; see the README).
set -u

if [ $# -lt 2 ]; then
  echo "usage: glibc217-run.sh SYSROOT JAVA [ARGUMENT...]" >&2
  exit 2
fi
sysroot=$1
java=$2
shift 2
loader=$sysroot/lib/ld-linux-x86-64.so.2
if [ ! -x "$loader" ]; then
  echo "glibc217-run.sh: no glibc 2.17 loader at $loader: skipped" >&2
  exit 77
fi
jdk=$(dirname "$(dirname "$java")")
exec env -i LC_ALL=C PATH=/usr/bin:/bin "$loader" \
  --library-path "$sysroot/lib:$jdk/lib:$jdk/lib/server" "$java" "$@"
