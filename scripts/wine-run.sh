#!/usr/bin/env bash
# Runs a Windows program under wine, in a wine prefix of its own (CWX_WINEPREFIX, else one per user in the
# temporary folder), quietly. The cross build runs its build-time generators through this too.
set -euo pipefail
export WINEPREFIX="${CWX_WINEPREFIX:-${TMPDIR:-/tmp}/chengwenxia-wine-$(id -u)}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
fi
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
exec "$wine" "$@"
