#!/usr/bin/env bash
# Installs what building, running and testing Tovrel needs on Debian or
# Ubuntu, and only what is missing. Safe to run any number of times.
#   scripts/install-deps.sh            everything
#   scripts/install-deps.sh --no-windows   without the Windows cross-build and Wine
set -euo pipefail

want_windows=1
[ "${1:-}" = "--no-windows" ] && want_windows=0

packages=(
  g++ cmake ninja-build pkg-config clang-format
  libx11-dev libxrandr-dev libxinerama-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core
  libharfbuzz-dev libfribidi-dev
  fonts-liberation fonts-wqy-microhei fonts-kacst-one
  googletest libgtest-dev
  xvfb xdotool x11-utils x11-apps x11-xserver-utils openbox imagemagick
  locales util-linux desktop-file-utils
  dpkg-dev file groff-base man-db
  rpm cpio appstream
  clang libclang-rt-14-dev
)
# The end-to-end tests under GNOME's, KDE's and Xfce's window managers, with
# a terminal that has the keyboard.
packages+=(xterm mutter kwin-x11 xfwm4 dbus-x11)
packages+=(xwayland kwin-wayland) # the terminal case in KDE's and GNOME's Wayland sessions (tovrel_wayland_e2e.sh)

# The screen-reader tests: the accessibility bus and registry, Orca, and a
# pyatspi client (tests/e2e/tovrel_a11y_e2e.sh).
packages+=(dbus dbus-x11 at-spi2-core orca python3-pyatspi)
if [ "$want_windows" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64 wine64 wine nsis)
fi
# The end-to-end tests of the counter file on disks mounted through FUSE.
packages+=(fuse3 fusefat dosfstools bindfs)

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests run under these locales.
need_gen=0
for loc in de_DE en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc}\.utf-\?8$"; then
    "${sudo_cmd[@]}" sed -i "s/^# *\(${loc}\.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${loc}\.UTF-8 UTF-8" /etc/locale.gen || echo "${loc}.UTF-8 UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    need_gen=1
  fi
done
if [ "$need_gen" = 1 ]; then
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
