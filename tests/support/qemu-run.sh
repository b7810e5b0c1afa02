#!/bin/sh
# Runs a program of another processor under one of qemu's user-mode emulators: the runner of
# every row of platform/platforms.txt whose emulator column names one (qemu-aarch64-static), so
# that a cross build's CMAKE_CROSSCOMPILING_EMULATOR is "qemu-run.sh <emulator>", CTest starts
# every test program of that build through it, and the JVM tests start the target's JVM with it.
#
#   qemu-run.sh EMULATOR PROGRAM [ARGUMENT...]
#
# TALLYVANE_QEMU, where set, is run instead of EMULATOR. The program's shared libraries come
# from the machine's multiarch folders of its processor (/lib/aarch64-linux-gnu, installed with
# the arm64 packages), as on a machine of that processor.
#
# Exit status: the program's own, or 77 when the emulator is not installed, which the tests
# declare as their skip code.
set -u

skipped=77
if [ $# -lt 2 ]; then
  echo "usage: qemu-run.sh EMULATOR PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
qemu=${TALLYVANE_QEMU:-$1}
shift
if ! command -v "$qemu" >/dev/null 2>&1; then
  echo "qemu-run.sh: $qemu is not installed (Debian package qemu-user-static): skipped" >&2
  exit $skipped
fi
exec "$qemu" "$@"
