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
pieces=(icu libzip pugixml curl sqlite gtest headers)
[ "$gui" = OFF ] || pieces+=(qt)
for piece in "${pieces[@]}"; do
    if [ ! -f "$deps/stamps/$piece" ]; then
        echo "The Windows libraries are not built ($piece missing in $deps): run scripts/windows-deps.sh first." >&2
        exit 1
    fi
done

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
    -DBUILD_TESTING=ON -DCHENGWENXIA_BUILD_BENCH=OFF -DCHENGWENXIA_BUILD_GUI="$gui"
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
