#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only those missing. Root or sudo.
set -euo pipefail

build_pkgs=(cmake make g++ pkg-config qt6-base-dev libzip-dev zlib1g-dev libpugixml-dev libicu-dev libcurl4-openssl-dev
    libsqlite3-dev nlohmann-json3-dev qtkeychain-qt6-dev libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
    libcli11-dev libgl-dev libxcb1-dev ca-certificates python3-jieba libxlsxwriter-dev qt6-translations-l10n gzip
    libimecore-dev libimepinyin-dev libime-data libime-data-language-model libboost-dev libfcitx5utils-dev)
# LibreOffice with its user interface files, not the -nogui build: that one aborts opening a document with
# comments through its Python bridge, which the learning test does.
test_pkgs=(xvfb xauth dbus dbus-x11 gnome-keyring fonts-noto-cjk libreoffice-writer python3-uno desktop-file-utils
    appstream at-spi2-core python3-pyatspi gir1.2-atspi-2.0)
fuzz_pkgs=(clang libclang-rt-14-dev)
package_pkgs=(dpkg-dev file debootstrap)
# The window benchmarks: a display to start both windows on. The report benchmark's peer: python-docx.
bench_pkgs=(xvfb xauth python3-docx)
# Redrawing the README's pictures: a window manager for title bars, LibreOffice and poppler for the report.
picture_pkgs=(xvfb xauth imagemagick openbox libreoffice-writer poppler-utils fonts-noto-cjk)

want=("${build_pkgs[@]}")
case "${1:-}" in
    --test) want+=("${test_pkgs[@]}") ;;
    --fuzz) want+=("${fuzz_pkgs[@]}") ;;
    --package) want+=("${package_pkgs[@]}") ;;
    --bench) want+=("${bench_pkgs[@]}") ;;
    --pictures) want+=("${picture_pkgs[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
