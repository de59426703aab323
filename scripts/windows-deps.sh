#!/usr/bin/env bash
# Builds every library the Windows programs link, from Debian's own source packages, with mingw-w64, into a
# cache folder outside the tree: ${CWX_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/chengwenxia/windows}.
# Once per machine: what is built already is skipped. Root or sudo (it installs the cross toolchain).
#
#   scripts/windows-deps.sh              everything
#   scripts/windows-deps.sh qt icu ...   only the named pieces (toolchain is always checked)
#
# Pieces: qt icu libzip pugixml curl sqlite gtest headers libime (and qtkeychain, see below). The seconds each took go to
# <cache>/build-times.txt. Nothing is fetched from anywhere but the Debian archive.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
deps="${CWX_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/chengwenxia/windows}"
prefix="$deps/prefix"
toolchain="$here/../cmake/mingw-w64-x86_64.cmake"
jobs="${CWX_JOBS:-2}"
triple=x86_64-w64-mingw32
mkdir -p "$deps/src" "$deps/build" "$deps/stamps" "$prefix"
toolchain="$(cd "$(dirname "$toolchain")" && pwd)/$(basename "$toolchain")"

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

log() { printf '[windows-deps] %s\n' "$*" >&2; }

# --- toolchain and deb-src ---------------------------------------------------------------------------------
tool_pkgs=(g++-mingw-w64-x86-64-posix mingw-w64-tools ninja-build cmake make pkg-config python3 dpkg-dev
    libz-mingw-w64-dev wine wine64 xvfb xauth xdotool imagemagick librsvg2-bin fonts-noto-cjk zip unzip nsis
    qt6-base-dev qt6-base-dev-tools libcpp-httplib-dev nlohmann-json3-dev libcli11-dev libboost-dev patch
    libime-data-language-model)
ensure_toolchain() {
    local missing=() p
    for p in "${tool_pkgs[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    local src_enabled=1
    apt-cache showsrc pugixml 2>/dev/null | grep -q '^Package:' || src_enabled=0
    if [ "$src_enabled" -eq 0 ]; then
        # Source lines for the same archive the machine already uses.
        local f=/etc/apt/sources.list.d/debian.sources
        if [ -f "$f" ] && ! grep -q '^Types:.*deb-src' "$f"; then
            log "enabling deb-src in $f"
            "${sudo[@]}" sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
        elif [ -f /etc/apt/sources.list ]; then
            grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
                "${sudo[@]}" tee /etc/apt/sources.list.d/chengwenxia-src.list >/dev/null
        fi
    fi
    if [ ${#missing[@]} -gt 0 ] || [ "$src_enabled" -eq 0 ]; then
        "${sudo[@]}" apt-get update -qq
    fi
    if [ ${#missing[@]} -gt 0 ]; then
        log "installing: ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" \
            >/dev/null
    fi
}

# Unpacks Debian's source package $1 once; prints its folder.
fetch_source() {
    local pkg="$1" dir
    dir="$(find "$deps/src/$pkg" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n1 || true)"
    if [ -z "$dir" ]; then
        mkdir -p "$deps/src/$pkg"
        (cd "$deps/src/$pkg" && apt-get source -qq "$pkg" >/dev/null 2>&1)
        dir="$(find "$deps/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -n1)"
    fi
    printf '%s\n' "$dir"
}

# Runs piece $1 (function build_$1) unless its stamp exists; records how long it took.
piece() {
    local name="$1"
    if [ -f "$deps/stamps/$name" ]; then log "$name: built already"; return; fi
    log "$name: building (log in $deps/build/$name.log)"
    local start=$SECONDS
    # A subshell of its own, so that the first failing step of a piece stops it.
    set +e
    (set -e; "build_$name") >"$deps/build/$name.log" 2>&1
    local rc=$?
    set -e
    if [ "$rc" -ne 0 ]; then
        log "$name: FAILED, see $deps/build/$name.log"
        tail -n 30 "$deps/build/$name.log" >&2
        exit 1
    fi
    local took=$((SECONDS - start))
    printf '%s %d\n' "$name" "$took" >>"$deps/build-times.txt"
    touch "$deps/stamps/$name"
    log "$name: done in ${took}s"
}

cmake_cross() {
    cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$triple" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
}

# --- the pieces ------------------------------------------------------------------------------------------------
build_qt() {
    local src; src="$(fetch_source qt6-base)"
    # Not cleaned first: an interrupted build of 45 minutes and more goes on where it stopped.
    mkdir -p "$deps/build/qt" && cd "$deps/build/qt"
    # The host's Qt is the same version (6.4.2): its moc/rcc/uic serve the cross build.
    # Debian's source lacks the wintab header (tablet events off); the Windows platform plugin of 6.4.2 needs
    # OpenGL on. Only Core, Gui and Widgets are used; third-party code comes bundled.
    cmake_cross "$src" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_icu=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_vulkan=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF -DFEATURE_sql_sqlite=OFF
    nice -n 19 cmake --build . -j"$jobs"
    cmake --install .
}

# ICU cross-builds need the same version built for the host first (its tools make the data). Debian's source
# carries the data prebuilt (no sources to filter), so the data library is remade from the prebuilt archive with
# only what the programs use: the converter aliases and the GBK table (windows-936-2000 and the table it
# extends). The rest of ICU the programs use (UTF-8 helpers, BytesTrie) needs no data.
build_icu() {
    local src; src="$(fetch_source icu)"
    local icusrc="$src/source" host="$deps/build/icu-host"
    rm -rf "$host" "$deps/build/icu" "$deps/build/icu-data"
    mkdir -p "$host" "$deps/build/icu" "$deps/build/icu-data"
    (cd "$host" && "$icusrc/configure" --disable-tests --disable-samples --disable-extras --disable-layoutex &&
        nice -n 19 make -j"$jobs")
    cd "$deps/build/icu"
    "$icusrc/configure" --host=$triple --with-cross-build="$host" --prefix="$prefix" \
        --enable-static --disable-shared --disable-tests --disable-samples --disable-extras --disable-layoutex \
        --disable-tools --with-data-packaging=static CC=$triple-gcc-posix CXX=$triple-g++-posix \
        CFLAGS="-O2" CXXFLAGS="-O2 -std=c++17" CPPFLAGS="-DU_STATIC_IMPLEMENTATION"
    nice -n 19 make -j"$jobs"
    make install
    rm -f "$prefix/bin/sicudt.a"

    cd "$deps/build/icu-data"
    local tools="$host/bin" version
    version="$(sed -n 's/^#define U_ICU_VERSION_MAJOR_NUM \([0-9]*\)/\1/p' "$prefix/include/unicode/uvernum.h")"
    export LD_LIBRARY_PATH="$host/lib:$host/stubdata"
    mkdir -p in out
    cp "$icusrc/data/in/icudt${version}l.dat" in/
    "$tools/icupkg" -l "in/icudt${version}l.dat" |
        grep -v -x -e cnvalias.icu -e windows-936-2000.cnv -e ibm-1386_P100-2001.cnv >remove.lst
    "$tools/icupkg" -r remove.lst "in/icudt${version}l.dat" "out/icudt${version}l.dat"
    "$tools/genccode" -a gcc-mingw64 -e "icudt${version}" -d . "out/icudt${version}l.dat"
    $triple-gcc-posix -c "icudt${version}l_dat.S" -o data.o
    rm -f "$prefix/lib/libsicudt.a" && $triple-ar rcs "$prefix/lib/libsicudt.a" data.o
    # MinGW's static ICU libraries carry an "s"; the pkg-config files name them without it, and consumers
    # must know to link them statically.
    local l
    for l in uc in io dt; do ln -sf "libsicu$l.a" "$prefix/lib/libicu$l.a"; done
    local pc
    for pc in "$prefix"/lib/pkgconfig/icu-*.pc; do
        grep -q U_STATIC_IMPLEMENTATION "$pc" ||
            sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DU_STATIC_IMPLEMENTATION/' "$pc"
    done
}

build_libzip() {
    local src; src="$(fetch_source libzip)"
    rm -rf "$deps/build/libzip" && mkdir -p "$deps/build/libzip" && cd "$deps/build/libzip"
    cmake_cross "$src" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
        -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_COMMONCRYPTO=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    nice -n 19 cmake --build . -j"$jobs"
    cmake --install .
}

build_pugixml() {
    local src; src="$(fetch_source pugixml)"
    rm -rf "$deps/build/pugixml" && mkdir -p "$deps/build/pugixml" && cd "$deps/build/pugixml"
    cmake_cross "$src" -DPUGIXML_BUILD_TESTS=OFF
    nice -n 19 cmake --build . -j"$jobs"
    cmake --install .
}

build_curl() {
    local src; src="$(fetch_source curl)"
    rm -rf "$deps/build/curl" && mkdir -p "$deps/build/curl" && cd "$deps/build/curl"
    cmake_cross "$src" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF \
        -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
        -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF -DCURL_STATICLIB=ON
    nice -n 19 cmake --build . -j"$jobs"
    cmake --install .
    # Its users must know the library is static (no dllimport), and take zlib's static library, not the DLL's.
    sed -i "s|/usr/$triple/lib/libz.dll.a|-lz|g" "$prefix/lib/pkgconfig/libcurl.pc"
    grep -q CURL_STATICLIB "$prefix/lib/pkgconfig/libcurl.pc" ||
        sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DCURL_STATICLIB/' "$prefix/lib/pkgconfig/libcurl.pc"
}

# SQLite: the amalgamation is made from Debian's source with host tools, then compiled alone for Windows.
build_sqlite() {
    local src; src="$(fetch_source sqlite3)"
    rm -rf "$deps/build/sqlite" && mkdir -p "$deps/build/sqlite" && cd "$deps/build/sqlite"
    "$src/configure" --disable-tcl --disable-readline --disable-editline >/dev/null
    nice -n 19 make sqlite3.c
    local version; version="$(sed -n 's/^#define SQLITE_VERSION  *"\(.*\)"/\1/p' sqlite3.h)"
    nice -n 19 $triple-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c sqlite3.c -o sqlite3.o
    $triple-ar rcs libsqlite3.a sqlite3.o
    mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
    cp libsqlite3.a "$prefix/lib/"
    cp sqlite3.h sqlite3ext.h "$prefix/include/"
    cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

build_qtkeychain() {
    local src; src="$(fetch_source qtkeychain)"
    rm -rf "$deps/build/qtkeychain" && mkdir -p "$deps/build/qtkeychain" && cd "$deps/build/qtkeychain"
    cmake_cross "$src" -DBUILD_WITH_QT6=ON -DBUILD_TRANSLATIONS=OFF -DBUILD_TEST_APPLICATION=OFF \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    nice -n 19 cmake --build . -j"$jobs"
    cmake --install .
}

build_gtest() {
    local src; src="$(fetch_source googletest)"
    rm -rf "$deps/build/gtest" && mkdir -p "$deps/build/gtest" && cd "$deps/build/gtest"
    cmake_cross "$src" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
    nice -n 19 cmake --build . -j"$jobs"
    cmake --install .
}

# Header-only libraries from their Debian source packages: nlohmann-json, CLI11 and cpp-httplib.
build_headers() {
    local src
    src="$(fetch_source nlohmann-json3)"
    rm -rf "$deps/build/json" && mkdir -p "$deps/build/json" && (cd "$deps/build/json" &&
        cmake_cross "$src" -DJSON_BuildTests=OFF -DJSON_Install=ON && cmake --install .)
    src="$(fetch_source cli11)"
    rm -rf "$deps/build/cli11" && mkdir -p "$deps/build/cli11" && (cd "$deps/build/cli11" &&
        cmake_cross "$src" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF -DCLI11_BUILD_DOCS=OFF &&
        cmake --install .)
    src="$(fetch_source cpp-httplib)"
    mkdir -p "$prefix/include"
    cp "$src/httplib.h" "$prefix/include/httplib.h"
}

# libime's core as the judge uses it (the language model with its bundled KenLM), one DLL (LGPL-2.1+): built
# by packaging/windows/libime-shim, which stands in for fcitx5-utils (no Windows build of it exists) and opens
# the model by its wide path. Boost is headers only: the ones read, copied from Debian's into the include folder.
build_libime() {
    local src; src="$(fetch_source libime)"
    local shim="$here/../packaging/windows/libime-shim" work="$deps/build/libime"
    # A rebuild starts from nothing: the Boost headers a former one copied would hide the ones to list.
    rm -rf "$work" "$prefix/include/LibIME" && mkdir -p "$work/source/src/libime" "$work/boost-host" "$work/build"
    cp -r "$src/src/libime/core" "$work/source/src/libime/"
    cp "$src/config.h.in" "$work/source/"
    patch -d "$work/source" -p1 <"$shim/kenlm-wide-path.patch"
    # Boost's headers alone, without the rest of the host's /usr/include.
    ln -s /usr/include/boost "$work/boost-host/boost"
    cd "$work/build"
    cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DLIBIME_SOURCE="$work/source" -DBOOST_HEADERS="$work/boost-host" "$shim"
    nice -n 19 cmake --build . -j"$jobs"
    cmake --install .
    # The Boost headers a program including the judge's two headers reads, in either language version.
    local include="$prefix/include/LibIME" std
    printf '#include <libime/core/languagemodel.h>\n#include <libime/core/lattice.h>\n' >probe.cpp
    for std in c++17 c++20; do
        $triple-g++-posix -std=$std -M -I"$include" -isystem "$work/boost-host" probe.cpp
    done | tr ' \\' '\n\n' | sed -n 's|^/usr/include/\(boost/\)|\1|p' | sort -u >boost-headers.txt
    (cd /usr/include && xargs cp --parents -t "$include" <"$work/build/boost-headers.txt")
    echo "$(wc -l <boost-headers.txt) Boost headers copied"
}

# qtkeychain is not among them: its Debian source (0.13.2-5) answered 404 from the archive on this machine, and the Windows programs
# reach the Credential Manager through its own API instead. `windows-deps.sh qtkeychain` still tries.
all=(qt icu libzip pugixml curl sqlite gtest headers libime)
ensure_toolchain
want=("$@")
[ ${#want[@]} -gt 0 ] || want=("${all[@]}")
for p in "${want[@]}"; do piece "$p"; done
log "done: $deps"
