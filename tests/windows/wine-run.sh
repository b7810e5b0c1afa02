#!/bin/sh
# Runs a Windows program under Wine: the Windows build's CMAKE_CROSSCOMPILING_EMULATOR, so CTest
# starts every test program of that build through it.
#
#   wine-run.sh PROGRAM.exe [ARGUMENT...]
#
# The Wine prefix is TALLYVANE_WINEPREFIX (the tests point it into the build tree, where it is
# made on first use and kept for the next run) or, without it, a fresh one that is removed
# afterwards; the user's own ~/.wine is never touched. No display is used, and Wine's debug
# channels and its offers to install Mono or Gecko are turned off.
#
# Exit status: the program's own, or 77 when Wine is not installed (TALLYVANE_WINE names
# another command than wine), which the tests declare as their skip code.
set -u

skipped=77
wine=${TALLYVANE_WINE:-wine}
if ! command -v "$wine" >/dev/null 2>&1; then
  echo "wine-run.sh: $wine is not installed (Debian packages wine and wine64): skipped" >&2
  exit $skipped
fi
if [ $# -lt 1 ]; then
  echo "usage: wine-run.sh PROGRAM.exe [ARGUMENT...]" >&2
  exit 2
fi

unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

temporary=
if [ -n "${TALLYVANE_WINEPREFIX:-}" ]; then
  WINEPREFIX=$TALLYVANE_WINEPREFIX
  mkdir -p "$WINEPREFIX" || exit 1
else
  temporary=$(mktemp -d "${TMPDIR:-/tmp}/tallyvane-wine.XXXXXX") || exit 1
  WINEPREFIX=$temporary
fi
export WINEPREFIX

# Tests run in parallel, and two Wine processes that both find the prefix empty would both
# set it up: the first one does it under a lock, the others wait for it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  if command -v flock >/dev/null 2>&1; then
    (
      flock 9
      [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1
    ) 9>"$WINEPREFIX.lock"
  else
    "$wine" wineboot --init >/dev/null 2>&1
  fi
fi

"$wine" "$@"
status=$?

if [ -n "$temporary" ]; then
  # The prefix's server must be gone before its files can be removed.
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$temporary"
fi
exit $status
