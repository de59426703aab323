#!/usr/bin/env bash
# Cross-builds the three Windows programs against the libraries scripts/windows-deps.sh built, and packs
# build/windows/chengwenxia-<version>-windows-x64.zip: the programs (static, stripped), a README in Chinese
# and the licences of what they carry; with the window programs, the same as an installer too,
# build/windows/chengwenxia-<version>-setup.exe (packaging/windows/installer.nsi, made by makensis).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
deps="${CWX_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/chengwenxia/windows}"
prefix="$deps/prefix"
build="$root/build/windows"
triple=x86_64-w64-mingw32

# CWX_WINDOWS_GUI=OFF builds the command line alone (no Qt needed), for working on it while Qt builds.
gui="${CWX_WINDOWS_GUI:-ON}"
pieces=(icu libzip pugixml curl sqlite gtest headers libime)
[ "$gui" = OFF ] || pieces+=(qt)
for piece in "${pieces[@]}"; do
    if [ ! -f "$deps/stamps/$piece" ]; then
        echo "The Windows libraries are not built ($piece missing in $deps): run scripts/windows-deps.sh first." >&2
        exit 1
    fi
done

# The judge's tables are made on this machine, by a host build of their maker (libime's pinyin dictionary reader
# is Linux's); its cache names the model they were made with, which the programs carry.
host="$root/build/windows-host"
if ! cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCHENGWENXIA_BUILD_BENCH=OFF \
    -DCHENGWENXIA_BUILD_GUI=OFF >"$host.log" 2>&1; then
    cat "$host.log" >&2
    echo "The host build that makes the judge's tables needs the Linux build's packages: run scripts/install-deps.sh." >&2
    exit 1
fi
cmake --build "$host" -j"${CWX_JOBS:-2}" --target lm_tables
lm_tables="$host/src/checker/lm_tables_data.cpp"
lm_model="$(sed -n 's/^CHENGWENXIA_LM_MODEL_AT_BUILD:FILEPATH=//p' "$host/CMakeCache.txt")"
if [ ! -f "$lm_model" ]; then
    echo "libime's language model is not installed (Debian package libime-data-language-model)." >&2
    exit 1
fi

# pkg-config sees only the Windows libraries, with what their static forms need.
# zlib is Debian's own Windows build (libz-mingw-w64-dev), beside the toolchain.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig:/usr/$triple/lib/pkgconfig"
export PKG_CONFIG_PATH=
export PKG_CONFIG_SYSROOT_DIR=
# As a packager builds it: warnings stay warnings (GCC 12 warns falsely about inlined string copies).
start=$SECONDS
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$triple" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DPKG_CONFIG_ARGN=--static \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
    -DCMAKE_EXE_LINKER_FLAGS="-static -static-libgcc -static-libstdc++" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF \
    -DBUILD_TESTING=ON -DCHENGWENXIA_BUILD_BENCH=OFF -DCHENGWENXIA_BUILD_GUI="$gui" \
    -DCHENGWENXIA_LM_TABLES="$lm_tables" -DCHENGWENXIA_LM_MODEL="$lm_model"
cmake --build "$build" -j"${CWX_JOBS:-2}"
echo "Project built in $((SECONDS - start)) s"

version="$(sed -n 's/^project(chengwenxia VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="chengwenxia-$version-windows-x64"
stage="$build/package/$name"
rm -rf "$build/package" && mkdir -p "$stage/licenses"
programs=(chengwenxia-cli)
[ "$gui" = OFF ] || programs+=(chengwenxia chengwenxia-workbench)
for exe in "${programs[@]}"; do
    found="$(find "$build/src" -maxdepth 3 -name "$exe.exe" | head -n1)"
    $triple-strip -o "$stage/$exe.exe" "$found"
done
# libime's core, a DLL the user may replace (LGPL), and its model where the judge looks: data\libime\zh_CN.lm.
$triple-strip -o "$stage/libIMECore.dll" "$prefix/bin/libIMECore.dll"
mkdir -p "$stage/data/libime"
cp "$lm_model" "$stage/data/libime/zh_CN.lm"
cp "$root/packaging/windows/说明.txt" "$stage/说明.txt"
cp "$root"/packaging/windows/licenses/* "$stage/licenses/"
# The bundled libraries' own licence texts, from the sources they were built from.
lic() {
    local from; from="$(find "$deps/src/$1" -maxdepth 3 -path "*$2" 2>/dev/null | head -n1 || true)"
    if [ -n "$from" ]; then cp "$from" "$stage/licenses/$3"; else echo "warning: no $2 in the $1 source" >&2; fi
}
lic qt6-base /LICENSES/LGPL-3.0-only.txt Qt-LGPL-3.0.txt
lic qt6-base /LICENSES/GPL-3.0-only.txt Qt-GPL-3.0.txt
lic icu /LICENSE ICU.txt
lic curl /COPYING curl.txt
lic libzip /LICENSE libzip.txt
lic pugixml /LICENSE.md pugixml.md
lic nlohmann-json3 /LICENSE.MIT nlohmann-json.txt
lic cli11 /LICENSE CLI11.txt
# libime and the KenLM inside it (LGPL-2.1+), KenLM's double-conversion (BSD-3-Clause) and the copyright of every
# part as Debian states it; Boost's licence for the headers compiled into it, from Debian's Boost.
lic libime /LICENSES/LGPL-2.1-or-later.txt libime-LGPL-2.1.txt
lic libime /debian/copyright libime-copyright.txt
libime_src="$(find "$deps/src/libime" -mindepth 1 -maxdepth 1 -type d | head -n1)"
cp "$libime_src/src/libime/core/kenlm/LICENSE" "$stage/licenses/KenLM.txt"
cp "$libime_src/src/libime/core/kenlm/util/double-conversion/LICENSE" "$stage/licenses/double-conversion.txt"
awk 'prev == "License: BSL-1.0" && /^ Boost Software License/ { on = 1 } on && /^$/ { exit }
    on { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } { prev = $0 }' /usr/share/doc/libboost1.74-dev/copyright \
    >"$stage/licenses/Boost.txt"
[ -s "$stage/licenses/Boost.txt" ] || { echo "Boost's licence not found in its Debian copyright file" >&2; exit 1; }
# The runtime the compiler links in: mingw-w64 (winpthreads among it) and GCC's, as Debian states them.
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime.txt"
cp /usr/share/doc/libz-mingw-w64/copyright "$stage/licenses/zlib.txt"
rm -f "$build/$name.zip"
(cd "$build/package" && zip -qr -X "$build/$name.zip" "$name")
echo "$build/$name.zip: $(du -k "$build/$name.zip" | cut -f1) KiB"

# The installer, from the same files as the zip.
if [ "$gui" != OFF ]; then
    setup="$build/chengwenxia-$version-setup.exe"
    rm -f "$setup"
    makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" \
        -DICON="$build/windows-resources/chengwenxia.ico" -DOUTFILE="$setup" "$root/packaging/windows/installer.nsi"
    echo "$setup: $(du -k "$setup" | cut -f1) KiB"
fi
