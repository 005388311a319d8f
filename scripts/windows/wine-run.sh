#!/bin/sh
# Runs a Windows program under Wine, in a prefix of its own:
#   scripts/windows/wine-run.sh PROGRAM.exe [ARGUMENTS...]
#   scripts/windows/wine-run.sh --up     makes the prefix if it is missing and
#                                        keeps a wineserver running for it
#   scripts/windows/wine-run.sh --down   ends that wineserver
# WINEPREFIX names the prefix (default: build/windows/wine in this tree).
# It is the emulator of the Windows build (cmake/mingw-w64.cmake). Wine's own
# messages are left out, and so are its .NET and HTML engines, which a new
# prefix would otherwise offer to download, and its ALSA driver: sound goes
# through its PulseAudio driver, and where no sound server answers, the ALSA
# library would print its own complaints on the program's standard error.
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:=$here/../../build/windows/wine}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winealsa.drv=}"
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
case "${1:-}" in
  --up)
    mkdir -p "$WINEPREFIX"
    # Persistent: it stays until --down, whatever comes and goes meanwhile.
    # Neither it nor Wine's services, which the first program starts, keep
    # the caller's streams: a test runner waits for them to close. Every wait
    # of a Wine thread on an event or a timer goes through it, its sound
    # driver's among them, so it runs at the niceness the tests give the
    # program (nice -11; where that is not allowed, nice runs it at the
    # caller's).
    nice -n -11 "$server" -p </dev/null >/dev/null 2>&1
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
    exit 0
    ;;
  --down)
    "$server" -k 2>/dev/null || true
    exit 0
    ;;
esac
exec "$wine" "$@"
