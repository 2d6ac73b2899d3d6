#!/usr/bin/env bash
# The Windows installer under Wine, in an X server of its own: cpack makes it
# beside the zip; a silent install puts the program, its shortcuts and its
# uninstall entry in place; the Start-menu shortcut starts the program in the
# data folder; a silent uninstall takes it all away but the counts. A second
# round does the same with the start at sign-in.
#   tovrel_installer_wine.sh CPACK_CONFIG VERSION PUBLISHER SHORTCUT_INFO_EXE WORK_DIR
# WORK_DIR holds the Wine prefix that tovrel_wine_e2e.sh made.
set -euo pipefail

readonly wait_seconds=60
readonly window_size=121

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/helpers.sh"
. "$here/../support/wine.sh"

case_name=installer
cpack_config=$1
version=$2
publisher=$3
shortcut_info=$4
work=$(realpath -m "$5")
# Without winemenubuilder, Wine does not copy each new shortcut into the menu
# of the Linux desktop it runs on.
use_wine "$work/prefix" "winemenubuilder.exe=d"

skip_unless_installed Xvfb xdotool wineserver
fail_unless_installed cpack makensis
[ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix in $WINEPREFIX"

scratch=$work/installer
rm -rf "$scratch"
mkdir -p "$scratch"

# The packages: the installer and the zip, both from one cpack run.
cpack --config "$cpack_config" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
setup=$scratch/packages/tovrel-$version-win64-setup.exe
for package in "$setup" "$scratch/packages/tovrel-$version-win64.zip"; do
  [ -f "$package" ] || fail "cpack made no $(basename "$package"): $(ls "$scratch/packages")"
done
# Installing for the current user alone needs no administrator rights, and the
# installer's manifest asks for none.
grep -aq 'level="asInvoker"' "$setup" || fail "the installer asks for administrator rights"

XVFB_LOG=$scratch/xvfb.log start_e2e 1024x768x24

wine() { "$WINELOADER" "$@" </dev/null 2>>"$scratch/wine.log" | tr -d '\r'; }
# Wine's drive C: is a folder of the prefix, and each start of a Windows tool
# costs a good part of a second, so paths are turned into Unix ones here.
unix_path() {
  local drive=${1:0:1} rest=${1:2}
  echo "$WINEPREFIX/dosdevices/${drive,,}:${rest//\\//}"
}
same_text() { [ "${1,,}" = "${2,,}" ]; }  # Windows paths ignore case

readonly uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovrel'
registered() { wine reg query "$uninstall_key" >/dev/null; }
# Reads all values of a registry key into the array values, by name in lower
# case, as the registry ignores case. Each line of reg's answer is
# "    NAME    TYPE    VALUE"; names hold spaces.
declare -A values
read_key() {
  local name value
  values=()
  while IFS='|' read -r name value; do
    values[${name,,}]=$value
  done < <(wine reg query "$1" | sed -nE 's/^ {4}(.*) {4}REG_[A-Z_]+( {4}(.*))?$/\1|\3/p')
}

IFS='|' read -r local_appdata appdata < <(wine cmd /c 'echo %LOCALAPPDATA%^|%APPDATA%')
install_dir="$local_appdata\\Programs\\Tovrel"
data_dir="$appdata\\Tovrel"
program="$install_dir\\tovrel.exe"
read_key 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
start_menu_shortcut="${values[programs]}\\Tovrel.lnk"
startup_shortcut="${values[startup]}\\Tovrel.lnk"
install_dir_unix=$(unix_path "$install_dir")
data_dir_unix=$(unix_path "$data_dir")

expect_shortcut() {  # windows path of the .lnk
  local info
  [ -f "$(unix_path "$1")" ] || fail "no shortcut $1"
  info=$(wine "$shortcut_info" "$1") || fail "cannot read the shortcut $1"
  same_text "$(sed -n 's/^target=//p' <<<"$info")" "$program" || fail "$1 starts: $info"
  same_text "$(sed -n 's/^folder=//p' <<<"$info")" "$data_dir" || fail "$1 starts in: $info"
}

expect_installed() {  # with_startup: yes or no
  local file
  for file in tovrel.exe Uninstall.exe README.md LICENSE docs/screenshot.png; do
    [ -f "$install_dir_unix/$file" ] || fail "no $file in $install_dir"
  done
  [ -d "$data_dir_unix" ] || fail "the installer made no data folder $data_dir"
  expect_shortcut "$start_menu_shortcut"
  if [ "$1" = yes ]; then
    expect_shortcut "$startup_shortcut"
  else
    [ ! -e "$(unix_path "$startup_shortcut")" ] || fail "Tovrel starts at sign-in without being asked to"
  fi

  # The entry of "Apps & features", for this user alone.
  registered || fail "no uninstall entry $uninstall_key"
  read_key "$uninstall_key"
  local value name expected
  for value in "DisplayName|Tovrel" "DisplayVersion|$version" "Publisher|$publisher" \
    "DisplayIcon|$program,0" "InstallLocation|$install_dir" "UninstallString|\"$install_dir\\Uninstall.exe\"" \
    "QuietUninstallString|\"$install_dir\\Uninstall.exe\" /S"; do
    IFS='|' read -r name expected <<<"$value"
    same_text "${values[${name,,}]:-}" "$expected" || fail "$name is '${values[${name,,}]:-}', expected '$expected'"
  done
  [ $((${values[estimatedsize]:-0})) -gt 0 ] || fail "the uninstall entry gives no size"
  ! wine reg query "${uninstall_key/HKCU/HKLM}" >/dev/null || fail "the installer wrote to HKLM"
  # Wine's own list of installed programs, its "Apps & features", reads it.
  wine uninstaller --list | grep -q '|||Tovrel$' || fail "Wine's list of programs has no Tovrel"
}

install() {  # options...
  wine "$setup" /S "$@" || fail "the installer failed"
  # The installer may hand work to other processes; all have ended with the server.
  timeout "$wait_seconds" wineserver -w || fail "Wine did not settle after the install"
}

uninstall() {
  # The uninstaller copies itself away and runs the copy, so that it can
  # delete itself: it has ended when Wine's server has.
  local uninstaller
  read_key "$uninstall_key"
  uninstaller=$(sed -n 's/^"\(.*\)" \/S$/\1/p' <<<"${values[quietuninstallstring]:-}")
  [ -n "$uninstaller" ] || fail "no silent uninstall command"
  wine "$uninstaller" /S || fail "the uninstaller failed"
  timeout "$wait_seconds" wineserver -w || fail "the uninstaller did not end"

  ! registered || fail "the uninstall entry is still there"
  [ ! -e "$install_dir_unix" ] || fail "left in $install_dir: $(ls -A "$install_dir_unix")"
  local shortcut
  for shortcut in "$start_menu_shortcut" "$startup_shortcut"; do
    [ ! -e "$(unix_path "$shortcut")" ] || fail "the uninstaller left $shortcut"
  done
}

readonly us_date='%-m/%-d/%Y'

# Starts the program as a click on the Start-menu entry does: the shell opens
# the shortcut, which gives the program and the folder it runs in.
run_from_start_menu() {
  counter_file 41 "$(short_date "$us_date" yesterday)" 7 >"$data_dir_unix/resetw.dat"
  # shellcheck disable=SC2034 # the eval below sets all six; local keeps them here
  local before window WIDTH=0 HEIGHT=0 X=0 Y=0 SCREEN=0 WINDOW=0
  before=$(short_date "$us_date")
  "$WINELOADER" start /unix "$(unix_path "$start_menu_shortcut")" </dev/null >>"$scratch/wine.log" 2>&1 ||
    fail "the shortcut did not start"
  window=$(wait_for_window Tovrel "$wait_seconds") || fail "no window titled Tovrel"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" = "$window_size" ] && [ "$HEIGHT" = "$window_size" ] || fail "the window is ${WIDTH}x$HEIGHT"
  import -window root "$scratch/window.png" 2>/dev/null || true
  # For either of two dates, so that a run across midnight does not fail.
  wait_until "$wait_seconds" holds "$data_dir_unix/resetw.dat" 42 "$before" 8 "$(short_date "$us_date")" ||
    fail "the data folder's resetw.dat holds $(od -c "$data_dir_unix/resetw.dat" | head -3)"
  timeout "$wait_seconds" wineserver -w || fail "the program did not end"
  [ ! -e "$install_dir_unix/resetw.dat" ] || fail "the program counted in its own folder"
  cp "$data_dir_unix/resetw.dat" "$scratch/counts"
}

! registered || fail "an uninstall entry is there before the install"

# The plain install: a Start-menu entry, no start at sign-in.
install
expect_installed no
run_from_start_menu
uninstall
cmp -s "$scratch/counts" "$data_dir_unix/resetw.dat" || fail "the uninstaller did not keep the counts"

# With the start at sign-in: a shortcut in the Startup folder too.
install /STARTATSIGNIN
expect_installed yes
uninstall
cmp -s "$scratch/counts" "$data_dir_unix/resetw.dat" || fail "the uninstaller did not keep the counts"

pass "the installer installs, starts and uninstalls Tovrel"
