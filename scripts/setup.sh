#!/bin/sh
# Installs the Debian packages Quorbel needs to build, test and run.
# Does nothing when every package is already present.
set -eu

PACKAGES="
build-essential g++ cmake ninja-build pkg-config clang-format
libwxgtk3.2-dev libgl-dev libosmesa6-dev
libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libstb-dev zlib1g-dev
xvfb xauth xdotool imagemagick librsvg2-bin fonts-dejavu-core nodejs
python3-pil python3-pandas
desktop-file-utils appstream-util shared-mime-info groff-base dpkg-dev file
"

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
# shellcheck disable=SC2086
$SUDO apt-get $LOCK_WAIT update -qq
# shellcheck disable=SC2086
$SUDO apt-get $LOCK_WAIT install -y -qq --no-install-recommends $missing
