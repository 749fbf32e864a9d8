#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command (the Windows build's tests) with the project's wine prefix,
# build/windows/wine: makes the prefix if it is not there yet (wineboot,
# about ten seconds, once), and keeps one wine server with its services
# running for the whole command, so that each Windows program starts in a
# tenth of a second rather than two; stops them at the end.
# Usage: tools/with-wine.sh COMMAND...
set -uo pipefail
export WINEPREFIX="${WINEPREFIX:-$PWD/build/windows/wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The server and wine's services outlive the program that starts them: they
# get no descriptor of ours beyond the standard ones, which keeps them from
# holding a pipe or a lock (flock) that the caller has open.
detached() {
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      ((fd > 2)) && eval "exec $fd>&-" 2>/dev/null
    done
    exec "$@"
  ) </dev/null >/dev/null 2>&1
}

mkdir -p "$(dirname "$WINEPREFIX")"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "Making the wine prefix $WINEPREFIX (once)"
  detached wineboot --init || { echo "with-wine: wineboot failed" >&2; exit 1; }
  wineserver --wait  # until the server that made it has gone: the next one stays
fi
detached wineserver --persistent
detached wineboot  # starts the services now, outside the command
"$@"
status=$?
wineserver --kill
exit "$status"
