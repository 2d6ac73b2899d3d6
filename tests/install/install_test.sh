#!/usr/bin/env bash
# Builds the Debian package from the current build, unpacks it into a scratch
# root, checks what it installs, and runs the installed program twice in a
# private X server: from a terminal in a scratch directory, and the way a menu
# starts it through the desktop entry, in a scratch home directory.
# Usage: install_test.sh BUILD_DIR/CPackConfig.cmake
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/helpers.sh"

cpack_config=$(realpath "$1")
export LC_ALL=C
today=$(date +%D)
SCRATCH=$(mktemp -d)

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate file groff Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

# The package: cpack works in the scratch directory, so parallel runs and the
# build's own packages directory are left alone.
cpack --config "$cpack_config" -B "$SCRATCH/packages" >"$SCRATCH/cpack.log" 2>&1 ||
  { cat "$SCRATCH/cpack.log" >&2; fail "cpack failed"; }
debs=("$SCRATCH"/packages/tovrel_*_*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "expected one tovrel_VERSION_ARCH.deb, found: ${debs[*]}"
deb=${debs[0]}

info=$(dpkg-deb -I "$deb") || fail "dpkg-deb cannot read $deb"
grep -q '^ Package: tovrel$' <<<"$info" || fail "package name: $info"
grep -q '^ Section: utils$' <<<"$info" || fail "section: $info"
# Worked out by dpkg-shlibdeps: the C library and Xlib at least.
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
[[ "$depends" == *libc6* && "$depends" == *libx11-6* ]] || fail "Depends is '$depends'"

root=$SCRATCH/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
usr=$root/usr

[ -x "$usr/bin/tovrel" ] || fail "no usr/bin/tovrel"
file -b "$usr/bin/tovrel" | grep -q '^ELF' || fail "usr/bin/tovrel is no ELF program"
for size in 32 48; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/tovrel.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  file -b "$icon" | grep -q "^PNG image data, $size x $size," || fail "$icon: $(file -b "$icon")"
done
man_page=$usr/share/man/man1/tovrel.1
[ -f "$man_page" ] || fail "no man page"
warnings=$(groff -man -Tutf8 -ww -z "$man_page" 2>&1)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
[ -f "$usr/share/doc/tovrel/README.md" ] || fail "no README in share/doc/tovrel"

desktop=$usr/share/applications/tovrel.desktop
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Icon=tovrel' "$desktop" || fail "the desktop entry names another icon"

# Nothing outside /usr, and nothing in it beyond these folders.
unexpected=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$unexpected" ] || fail "the package installs outside /usr: $unexpected"
unexpected=$(cd "$usr" && find . -type f ! -path './bin/*' ! -path './share/*')
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"

start_e2e

# Starts a command in the background, waits for the window and for the end.
run_to_end() {
  "$@" &
  APP_PID=$!
  window=$(wait_for_window Tovrel)
  [ -n "$window" ] || fail "no window"
  wait_until 20 bash -c "! kill -0 $APP_PID 2>/dev/null" || fail "the program did not end"
  wait "$APP_PID"
  exit_code=$?
  APP_PID=
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
}

expect_saved() {  # directory loadings date days
  [ "$(od -c "$1/resetw.dat")" = "$(counter_file "$2" "$3" "$4" | od -c)" ] ||
    fail "$1/resetw.dat holds $(od -c "$1/resetw.dat" | head -3), expected $2/$3/$4"
}

# From a terminal: the counter file of the current directory.
work=$SCRATCH/work
mkdir -p "$work"
counter_file 41 "01/01/99" 7 >"$work/resetw.dat"
cd "$work" || exit 1
run_to_end "$usr/bin/tovrel"
expect_saved "$work" 42 "$today" 8

# From a menu: the desktop entry's Exec line, started elsewhere, with the
# installed program found on the PATH; the counts live in the home directory.
home=$SCRATCH/home
mkdir -p "$home"
counter_file 5 "$today" 3 >"$home/resetw.dat"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
eval "set -- $exec_line"
cd "$SCRATCH" || exit 1
run_to_end env HOME="$home" PATH="$usr/bin:$PATH" "$@"
expect_saved "$home" 6 "$today" 3
[ ! -e "$SCRATCH/resetw.dat" ] || fail "started from the menu, the program wrote into the directory it was started in"

echo "PASS: $(basename "$deb") installs and runs"
