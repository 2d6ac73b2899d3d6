#!/usr/bin/env bash
# The real program with its counter file on disks that people mount, through
# FUSE: three starts count and each ends by itself, although the file system
# cannot keep a file's mode or owner.
#   tovrel_disks_e2e.sh fat PATH_TO_TOVREL        FAT through fusefat, on an mkfs.vfat image
#   tovrel_disks_e2e.sh refusing PATH_TO_TOVREL   a folder through bindfs that refuses every
#                                                 change of mode or owner and has no attributes
#   tovrel_disks_e2e.sh wine_fat TOVREL_EXE WORK_DIR
#                                                 the Windows build under Wine on the FAT mount,
#                                                 in the prefix that WORK_DIR/prefix holds
# A machine without /dev/fuse or the tools skips the case (exit 77).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/helpers.sh"

# The close timer saves after two seconds; a save that fails is tried again
# every two seconds for ever, so a start that has not ended by then never will.
readonly exit_limit=30
readonly image_size=64M

case_name=$1
tovrel=$(realpath "$2")
work=${3:+$(realpath "$3")}

[ -c /dev/fuse ] || skip "there is no /dev/fuse, so no FUSE file system can be mounted"
case $case_name in
fat | wine_fat) needed="fusefat mkfs.vfat" ;;
refusing) needed="bindfs" ;;
*) fail "unknown case $case_name" ;;
esac
# shellcheck disable=SC2086 # a list of names
skip_unless_installed $needed Xvfb

SCRATCH=$(mktemp -d)
mount_point=$SCRATCH/disk
mkdir -p "$mount_point"
mounted=

unmount() {
  [ -n "$mounted" ] || return 0
  umount "$mount_point" 2>/dev/null || umount -l "$mount_point" 2>/dev/null || true
  mounted=
}

# The program and Wine let go of the mount before it goes.
cleanup() {
  if [ -n "${APP_PID:-}" ]; then kill "$APP_PID" 2>/dev/null || true; fi
  APP_PID=
  if [ "$case_name" = wine_fat ]; then stop_wine; fi
  cd /
  unmount
  stop_e2e
}
trap cleanup EXIT

case $case_name in
fat | wine_fat)
  truncate -s "$image_size" "$SCRATCH/fat.img" && mkfs.vfat "$SCRATCH/fat.img" >/dev/null ||
    fail "cannot make a FAT image"
  fusefat -o rw+ "$SCRATCH/fat.img" "$mount_point" >/dev/null 2>&1 || skip "fusefat cannot mount here"
  ;;
refusing)
  mkdir -p "$SCRATCH/under"
  bindfs -o chmod-deny,chown-deny,xattr-none "$SCRATCH/under" "$mount_point" 2>/dev/null ||
    skip "bindfs cannot mount here"
  ;;
esac
mounted=yes
wait_until 10 mountpoint -q "$mount_point" || fail "the FUSE file system did not come up"

folder=$mount_point/c
mkdir "$folder" || fail "cannot make a folder on the mount"
cd "$folder" || exit 1

if [ "$case_name" = wine_fat ]; then
  . "$here/../support/wine.sh"
  use_wine "$work/prefix"
  [ -f "$WINEPREFIX/system.reg" ] || skip "no Wine prefix at $WINEPREFIX (the windows.e2e.prefix test makes it)"
  date_format='%-m/%-d/%Y'
else
  export LC_ALL=C
  date_format='%D'
fi
start_e2e 1024x768x24
# start_e2e sets its own; this one unmounts first.
trap cleanup EXIT

tovrel_log=$SCRATCH/tovrel.log

counter_file 41 "01/01/20" 7 >resetw.dat || fail "cannot write the counter file"
# A mode that a new file does not get, so that the save has to try to set it.
[ "$case_name" = refusing ] && chmod 600 "$SCRATCH/under/c/resetw.dat"

for loadings in 42 43 44; do
  before=$(date "+$date_format")
  start_tovrel
  wait_for_exit "$exit_limit" ||
    fail "start $loadings did not end within ${exit_limit}s (the save failed: $(head -c 300 "$tovrel_log"))"
  [ "$exit_code" = 0 ] || fail "start $loadings ended with $exit_code"
  # With the date of today or, for a start across midnight, of the day before.
  holds resetw.dat "$loadings" "$(date "+$date_format")" 8 "$before" ||
    fail "after start $loadings resetw.dat holds $(od -c resetw.dat | head -3)"
  names=$(ls -A)
  [ "$names" = resetw.dat ] || fail "after start $loadings the folder holds: $names"
done
pass "three starts counted 41 to 44 and each ended by itself"
