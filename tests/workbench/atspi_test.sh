#!/usr/bin/env bash
# The workbench end to end, as a screen reader sees it: the real program under Xvfb with a private D-Bus
# session and the AT-SPI bus, driven by accessible names (atspi_drive.py). Exits 77 (skipped) saying what is
# missing when a piece is not installed. Usage: atspi_test.sh WORKBENCH
set -euo pipefail
workbench=$1
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }

command -v Xvfb >/dev/null || skip "Xvfb not installed (xvfb)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session not installed (dbus)"
launcher=""
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$l" ] && launcher=$l && break
done
[ -n "$launcher" ] || skip "the AT-SPI bus is not installed (at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi / gir1.2-atspi-2.0 not installed"

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: the first free number from 90 up.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }

export DISPLAY=":$display" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
    "$1" --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    /usr/bin/python3 "$2" "$3" "$4"
    code=$?
    kill $launcher 2>/dev/null || true
    exit $code' _ "$launcher" "$here/atspi_drive.py" "$workbench" "$work"
