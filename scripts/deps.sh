#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages Safedesk needs to build, run and test.
# Sourced by the other scripts; uses sudo when not root.
SAFEDESK_PACKAGES=(
    build-essential cmake ninja-build pkg-config gettext
    qtbase5-dev qttools5-dev qttools5-dev-tools libqt5x11extras5-dev
    libgsettings-qt-dev libkf5windowsystem-dev libglib2.0-bin
    libpam0g-dev libaudit-dev libgcrypt20-dev libarchive-dev libx11-dev libsystemd-dev
    dbus-daemon dbus-bin xdotool lsof openssl procps util-linux
    xvfb xauth x11-utils fonts-dejavu-core
    libpam-wrapper libpamtest0-dev libxml2-utils desktop-file-utils appstream libfuse3-dev fuse3
    qttranslations5-l10n fonts-tibetan-machine
)
# Building the Debian packages (setup-and-run, check-packages).
SAFEDESK_PACKAGE_TOOLS=(debhelper dpkg-dev fakeroot)
# Checking them (check-packages).
SAFEDESK_PACKAGE_CHECK_TOOLS=(lintian)

# safedesk_install_deps [EXTRA_PACKAGE...]
safedesk_install_deps() {
    local missing=()
    for p in "${SAFEDESK_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || { echo "Missing packages: ${missing[*]}; install them as root (no sudo here)." >&2; return 1; }
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
