#!/bin/sh
# Installs the Debian packages Quorbel needs to build, test and run.
# Does nothing when every package is already present.
set -eu

PACKAGES="
build-essential g++ cmake ninja-build pkg-config clang-format
clang libclang-rt-dev
libwxgtk3.2-dev libgtk-3-dev libgl-dev libx11-dev libosmesa6-dev
libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libstb-dev zlib1g-dev
xvfb xauth xdotool x11-utils openbox tesseract-ocr tesseract-ocr-eng imagemagick librsvg2-bin fonts-dejavu-core nodejs
python3-pil python3-pandas pspp libreadstat-dev
desktop-file-utils appstream-util shared-mime-info groff-base dpkg-dev file
g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-win32 googletest libz-mingw-w64-dev nsis
wine wine32:i386
libgl1:i386 libgl1-mesa-dri:i386 libxrender1:i386 libxrandr2:i386 libxcursor1:i386
libxi6:i386 libxinerama1:i386 libxcomposite1:i386 libxfixes3:i386 libxxf86vm1:i386
"
# The 32-bit Windows build: mingw-w64's i686 compilers (win32 threads),
# GoogleTest's sources to build with them, zlib built for them (the PNG
# encoder's deflate), NSIS for the installer, and Wine to run what they
# build.
# Without Recommends, Wine gets no OpenGL: the i386 libGL with Mesa's
# software renderer (llvmpipe) and the X extension libraries Wine's X11
# driver loads are named above.

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

echo "setup: installing$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "setup: missing packages:$missing; run this script as root or install sudo" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another install on the machine may hold dpkg's lock: wait for it rather
# than fail.
LOCK_WAIT="-o DPkg::Lock::Timeout=600"
case "$missing" in
*:i386*)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    ;;
esac
# shellcheck disable=SC2086
$SUDO apt-get $LOCK_WAIT update -qq
# shellcheck disable=SC2086
$SUDO apt-get $LOCK_WAIT install -y -qq --no-install-recommends $missing
