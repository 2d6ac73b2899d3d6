#!/usr/bin/env bash
# Builds the Debian package and the RPM from the current build, unpacks both
# into scratch roots, checks what they install and what they say of
# themselves, and runs the installed program in a private X server: from a
# terminal in a scratch directory, and the way a menu starts it through the
# desktop entry, in scratch home directories.
#   install_test.sh BUILD_DIR/CPackConfig.cmake VERSION MAINTAINER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/helpers.sh"

case_name=packages
cpack_config=$(realpath "$1")
version=$2
maintainer=$3
export LC_ALL=C
today=$(date +%D)
SCRATCH=$(mktemp -d)

fail_unless_installed cpack dpkg-deb dpkg-shlibdeps rpm rpmbuild rpm2cpio cpio appstreamcli desktop-file-validate \
  file groff Xvfb xdotool

# The packages: cpack works in the scratch directory, so parallel runs and the
# build's own packages directory are left alone.
cpack --config "$cpack_config" -B "$SCRATCH/packages" >"$SCRATCH/cpack.log" 2>&1 ||
  { cat "$SCRATCH/cpack.log" >&2; fail "cpack failed"; }
only_one() {  # description files...
  local what=$1
  shift
  [ "$#" = 1 ] && [ -f "$1" ] || fail "expected one $what, found: $*"
  echo "$1"
}
deb=$(only_one "tovrel_${version}_ARCH.deb" "$SCRATCH"/packages/tovrel_"$version"_*.deb) || exit 1
rpm=$(only_one "tovrel-$version-1.ARCH.rpm" "$SCRATCH"/packages/tovrel-"$version"-1.*.rpm) || exit 1

# What each package says of itself: name, version and maintainer from the
# build, and the libraries the program links (the C library and Xlib at least).
field() { sed -n "s/^ *$1 *: *//p" <<<"$2"; }
expect_field() {  # package field text expected
  [ "$(field "$2" "$3")" = "$4" ] || fail "$1 $2 is '$(field "$2" "$3")', expected '$4'"
}
info=$(dpkg-deb -I "$deb") || fail "dpkg-deb cannot read $deb"
expect_field deb Package "$info" tovrel
expect_field deb Version "$info" "$version"
expect_field deb Maintainer "$info" "$maintainer"
expect_field deb Section "$info" utils
depends=$(field Depends "$info")
# The shared libraries the program is linked with; Xlib is linked in.
[[ "$depends" == *libc6* && "$depends" == *libfontconfig1* && "$depends" == *libfreetype6* ]] ||
  fail "Depends is '$depends'"

info=$(rpm -qpi "$rpm" 2>/dev/null) || fail "rpm cannot read $rpm"
expect_field rpm Name "$info" tovrel
expect_field rpm Version "$info" "$version"
expect_field rpm Packager "$info" "$maintainer"
expect_field rpm License "$info" MIT
requires=$(rpm -qp --requires "$rpm" 2>/dev/null)
grep -q '^libc\.so\.6' <<<"$requires" && grep -q '^libfreetype\.so\.6' <<<"$requires" ||
  fail "the RPM requires: $requires"
# Folders that other packages share, such as /usr/share/icons, are not the RPM's.
owned=$(rpm -qlvp "$rpm" 2>/dev/null | awk '/^d/ { print $NF }' | sort | tr '\n' ' ')
[ "$owned" = "/usr/share/doc/tovrel /usr/share/doc/tovrel/docs " ] || fail "the RPM owns the folders $owned"

deb_root=$SCRATCH/deb
rpm_root=$SCRATCH/rpm
dpkg-deb -x "$deb" "$deb_root" || fail "dpkg-deb -x failed"
mkdir -p "$rpm_root"
(cd "$rpm_root" && rpm2cpio "$rpm" | cpio -idm --quiet) || fail "cannot unpack $rpm"

# Both packages install the same files, with the same modes.
files() { (cd "$1" && find . ! -type d -printf '%M %p\n' | sort); }
difference=$(diff <(files "$deb_root") <(files "$rpm_root")) ||
  fail "the .deb and the RPM install different files: $difference"

check_tree() {  # root
  local root=$1 usr=$1/usr
  [ -x "$usr/bin/tovrel" ] || fail "$root: no usr/bin/tovrel"
  file -b "$usr/bin/tovrel" | grep -q '^ELF' || fail "$root: usr/bin/tovrel is no ELF program"
  [ -x "$usr/bin/tovrel-menu" ] || fail "$root: no usr/bin/tovrel-menu"
  for size in 32 48; do
    icon=$usr/share/icons/hicolor/${size}x${size}/apps/tovrel.png
    [ -f "$icon" ] || fail "$root: no ${size}x${size} icon"
    file -b "$icon" | grep -q "^PNG image data, $size x $size," || fail "$icon: $(file -b "$icon")"
  done
  local man_page=$usr/share/man/man1/tovrel.1 warnings
  [ -f "$man_page" ] || fail "$root: no man page"
  warnings=$(groff -man -Tutf8 -ww -z "$man_page" 2>&1)
  [ -z "$warnings" ] || fail "man page warnings: $warnings"
  grep -qx '.so man1/tovrel.1' "$usr/share/man/man1/tovrel-menu.1" || fail "$root: tovrel-menu has no man page"
  [ -f "$usr/share/doc/tovrel/README.md" ] || fail "$root: no README in share/doc/tovrel"
  grep -qx 'License: MIT' "$usr/share/doc/tovrel/copyright" || fail "$root: no MIT licence in share/doc/tovrel/copyright"

  local desktop=$usr/share/applications/tovrel.desktop
  [ -f "$desktop" ] || fail "$root: no desktop entry"
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
  grep -qx 'Icon=tovrel' "$desktop" || fail "the desktop entry names another icon"

  # The AppStream data, checked with the desktop entry and icons beside it.
  local metainfo
  metainfo=$(only_one "metainfo file" "$usr"/share/metainfo/*.metainfo.xml) || exit 1
  appstreamcli validate-tree --no-net "$root" >"$SCRATCH/appstream.log" 2>&1 ||
    { cat "$SCRATCH/appstream.log" >&2; fail "appstreamcli rejects the AppStream data"; }
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream data has no release $version"
  grep -q "<project_license>MIT</project_license>" "$metainfo" || fail "the AppStream data names no MIT licence"

  # Nothing outside /usr, and nothing in it beyond these folders.
  local unexpected
  unexpected=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
  [ -z "$unexpected" ] || fail "$root: the package installs outside /usr: $unexpected"
  unexpected=$(cd "$usr" && find . ! -type d ! -path './bin/*' ! -path './share/*')
  [ -z "$unexpected" ] || fail "$root: unexpected files: $unexpected"
}
check_tree "$deb_root"
check_tree "$rpm_root"

start_e2e

# Starts a command in the background, waits for the window and for the end.
run_to_end() {
  "$@" &
  APP_PID=$!
  window=$(wait_for_window Tovrel) || fail "no window"
  # Desktops match the window to its menu entry by its class.
  xprop -id "$window" WM_CLASS | grep -q ", \"$startup_wm_class\"\$" ||
    fail "the window's class is not the desktop entry's StartupWMClass $startup_wm_class"
  expect_exit 20
}

expect_saved() {  # directory loadings date days
  [ -f "$1/resetw.dat" ] || fail "no $1/resetw.dat"
  expect_holds "$1/resetw.dat" "$2" "$3" "$4"
}

startup_wm_class=$(sed -n 's/^StartupWMClass=//p' "$deb_root/usr/share/applications/tovrel.desktop")
[ -n "$startup_wm_class" ] || fail "the desktop entry names no StartupWMClass"

# From a terminal: the counter file of the current directory.
work=$SCRATCH/work
mkdir -p "$work"
counter_file 41 "01/01/99" 7 >"$work/resetw.dat"
cd "$work" || exit 1
run_to_end "$deb_root/usr/bin/tovrel"
expect_saved "$work" 42 "$today" 8

# From a menu: the desktop entry's Exec line, started elsewhere, with the
# installed program found on the PATH. The counts live in the data folder,
# which is made when missing; a relative XDG_DATA_HOME counts as unset. A
# counter file already there is counted on; a new one starts at 0 after the
# first start's "File not found" report.
exec_line=$(sed -n 's/^Exec=//p' "$deb_root/usr/share/applications/tovrel.desktop")
eval "set -- $exec_line"
menu_cases=(
  # package|XDG_DATA_HOME (- unset)|counter folder|counter file before (- none)
  "deb|-|home/.local/share/tovrel|-"
  "rpm|-|home/.local/share/tovrel|-"
  "deb|RUN/xdg|xdg/tovrel|5 $today 3"
  "deb|relative/data|home/.local/share/tovrel|5 $today 3"
)
for i in "${!menu_cases[@]}"; do
  IFS='|' read -r package xdg folder before <<<"${menu_cases[$i]}"
  run=$SCRATCH/menu-$i
  mkdir -p "$run/home" "$run/elsewhere"
  if [ "$xdg" = - ]; then
    xdg_env=(-u XDG_DATA_HOME)
  else
    xdg_env=("XDG_DATA_HOME=${xdg//RUN/$run}")
  fi
  if [ "$before" != - ]; then
    read -r loadings date days <<<"$before"
    mkdir -p "$run/$folder"
    counter_file "$loadings" "$date" "$days" >"$run/$folder/resetw.dat"
  fi
  cd "$run/elsewhere" || exit 1
  run_to_end env "${xdg_env[@]}" HOME="$run/home" PATH="$SCRATCH/$package/usr/bin:$PATH" "$@"
  if [ "$before" = - ]; then
    expect_saved "$run/$folder" 0 00.00.00 0
  else
    expect_saved "$run/$folder" $((loadings + 1)) "$today" "$days"
  fi
  [ -z "$(ls -A "$run/elsewhere")" ] ||
    fail "started from the menu, the program wrote into the directory it was started in"
done

pass "$(basename "$deb") and $(basename "$rpm") install and run"
