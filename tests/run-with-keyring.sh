#!/usr/bin/env bash
# Runs a command against a private Secret Service: its own D-Bus session and an unlocked keyring in a fresh
# temporary home. The real user's keyring is never touched.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- bash -c '
    # A non-empty password creates and unlocks the login collection; an empty one leaves none on a headless
    # machine. The daemon stays in the foreground so it can be stopped by its own pid.
    echo some-password | gnome-keyring-daemon --foreground --unlock --components=secrets > /dev/null 2>&1 &
    keyring=$!
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
        sleep 0.1
    done
    status=0; "$@" || status=$?
    kill "$keyring" 2>/dev/null || true
    wait "$keyring" 2>/dev/null || true
    exit $status' _ "$@"
