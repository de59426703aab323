#!/usr/bin/env bash
# Installs the built .deb with apt into a fresh Debian 12 root made by debootstrap, then runs the command line
# inside it. Needs root (debootstrap and chroot). Usage: package-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
deb=$(ls "$build"/chengwenxia_*.deb | head -1)
root="$build/package-root"
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
sample="$here/../shared/corpus/docx/chatchat-zh-psr-part12-explanation-wps.docx"

if [ "$(id -u)" -ne 0 ]; then exec sudo "$0" "$@"; fi

# Only /proc is mounted (debootstrap made the device nodes apt needs), and it is let go even when busy.
cleanup() { umount -l "$root/proc" 2>/dev/null || true; }
trap cleanup EXIT

# A fresh root every time, so the package's own dependencies are what brings its libraries in.
umount -l "$root/proc" 2>/dev/null || true
rm -rf "$root"
echo "debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$build/debootstrap.log" 2>&1 ||
    { tail -20 "$build/debootstrap.log"; exit 1; }
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/chengwenxia.deb"
cp "$sample" "$root/tmp/sample.docx"

echo "apt install $(basename "$deb") (without recommended packages: what the package itself asks for must suffice)"
chroot "$root" apt-get update -qq
DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get install -y -qq --no-install-recommends /tmp/chengwenxia.deb >"$build/package-install.log" 2>&1 ||
    { tail -20 "$build/package-install.log"; exit 1; }

echo "chengwenxia-cli --version:"
chroot "$root" chengwenxia-cli --version
sentences=$(chroot "$root" sh -c 'cd /tmp && chengwenxia-cli split sample.docx' | wc -l)
echo "chengwenxia-cli split sample.docx: $sentences sentences"
[ "$sentences" -gt 20 ] || { echo "too few sentences"; exit 1; }
for f in /usr/bin/chengwenxia /usr/share/applications/org.chengwenxia.Chengwenxia.desktop \
    /usr/share/icons/hicolor/scalable/apps/org.chengwenxia.Chengwenxia.svg \
    /usr/share/metainfo/org.chengwenxia.Chengwenxia.metainfo.xml \
    /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so; do
    [ -e "$root$f" ] || { echo "missing in the installed root: $f"; exit 1; }
done
# Every library the window program needs was brought in by the package's dependencies.
if chroot "$root" ldd /usr/bin/chengwenxia | grep -q "not found"; then
    chroot "$root" ldd /usr/bin/chengwenxia | grep "not found"
    exit 1
fi
# The window program starts and waits for its user (offscreen: this root has no display); a missing library
# or platform plugin would end it at once instead of at the time limit.
set +e
timeout 8 chroot "$root" env QT_QPA_PLATFORM=offscreen HOME=/tmp chengwenxia >/dev/null 2>&1
rc=$?
set -e
[ $rc -eq 124 ] || { echo "the window program ended at start with status $rc"; exit 1; }
echo "chengwenxia: started and kept running"
echo "package test passed"
