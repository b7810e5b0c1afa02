#!/bin/sh
# Runs an aarch64 Linux program under qemu's user-mode emulator: the aarch64 build's
# CMAKE_CROSSCOMPILING_EMULATOR, so CTest starts every test program of that build through it,
# and the launcher of the arm64 JVM in the JVM tests.
#
#   qemu-run.sh PROGRAM [ARGUMENT...]
#
# The program's shared libraries come from the machine's arm64 multiarch folders
# (/lib/aarch64-linux-gnu, installed with the arm64 packages), as on an ARM machine.
#
# Exit status: the program's own, or 77 when qemu (TALLYVANE_QEMU, default qemu-aarch64-static)
# is not installed, which the tests declare as their skip code.
set -u

skipped=77
qemu=${TALLYVANE_QEMU:-qemu-aarch64-static}
if [ $# -lt 1 ]; then
  echo "usage: qemu-run.sh PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
if ! command -v "$qemu" >/dev/null 2>&1; then
  echo "qemu-run.sh: $qemu is not installed (Debian package qemu-user-static): skipped" >&2
  exit $skipped
fi
exec "$qemu" "$@"
