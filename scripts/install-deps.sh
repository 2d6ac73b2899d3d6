#!/usr/bin/env bash
# Installs what Tovrel needs on Debian or Ubuntu, and only what is missing.
# Safe to run any number of times.
#   scripts/install-deps.sh --run          what building and running need (scripts/run.sh)
#   scripts/install-deps.sh                that, and what every test needs (scripts/test.sh)
#   scripts/install-deps.sh --no-windows   the same without the Windows cross-build and Wine
set -euo pipefail

want_tests=1
want_windows=1
case ${1:-} in
"") ;;
--run) want_tests=0 want_windows=0 ;;
--no-windows) want_windows=0 ;;
*)
  echo "usage: $0 [--run | --no-windows]" >&2
  exit 2
  ;;
esac

# Building and running: the compiler and build tools; the X, font and text
# libraries; the fonts that the window's texts and their fallbacks use.
run_packages=(g++ cmake ninja-build pkg-config)
run_packages+=(libx11-dev libxrandr-dev libxinerama-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev libfribidi-dev)
run_packages+=(fonts-dejavu-core fonts-liberation fonts-wqy-microhei fonts-kacst-one)
# Without a display, scripts/run.sh runs the program in a private X server
# and takes a picture of its window (scripts/screenshot.sh).
run_packages+=(xvfb xdotool x11-utils x11-xserver-utils x11-apps imagemagick)

test_packages=()
# The unit tests, and the format check of the C++ and shell sources.
test_packages+=(googletest libgtest-dev clang-format-16 shellcheck)
# The end-to-end tests in a private X server, under the locales they set.
test_packages+=(openbox locales util-linux)
# The end-to-end tests under GNOME's, KDE's and Xfce's window managers, with
# a terminal that has the keyboard.
test_packages+=(xterm mutter kwin-x11 xfwm4 dbus-x11)
# The end-to-end tests under Wayland compositors, through XWayland.
test_packages+=(xwayland kwin-wayland weston)
# The screen-reader tests: the accessibility bus and registry, Orca, and the
# Python clients (tests/e2e/tovrel_a11y_e2e.sh).
test_packages+=(dbus dbus-x11 at-spi2-core orca python3-pyatspi python3-dbus python3-gi)
# The end-to-end tests of the counter file on disks mounted through FUSE.
test_packages+=(fuse3 fusefat dosfstools bindfs)
# The packages and their checks: Debian's and RPM's tools, AppStream, the
# desktop entry's validator, the manual page's formatter.
test_packages+=(dpkg-dev file groff-base man-db rpm cpio appstream desktop-file-utils)
# The sanitizer runtimes and the fuzzers' compiler.
test_packages+=(clang libclang-rt-14-dev)

# The Windows cross-build, its installer, and Wine to run both.
windows_packages=(g++-mingw-w64-x86-64 nsis wine64 wine)

packages=("${run_packages[@]}")
if [ "$want_tests" = 1 ]; then packages+=("${test_packages[@]}"); fi
if [ "$want_windows" = 1 ]; then packages+=("${windows_packages[@]}"); fi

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
if [ "$want_tests" = 1 ]; then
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
fi
