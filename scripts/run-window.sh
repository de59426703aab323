#!/usr/bin/env bash
# Starts the window program from the build folder given as $1, in the current working directory.
set -euo pipefail
build="${1:-build/default}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "没有图形显示（DISPLAY未设置），无法打开窗口；可以用命令行版本：$build/src/chengwenxia-cli --help" >&2
    exit 1
fi
exec "$build/src/chengwenxia"
