#!/usr/bin/env bash
# Runs the Windows test of a folder that refuses new files under Wine, which
# does not keep to a folder's access control list: the folder is an immutable
# Unix directory, in which not even root may create a file while the files in
# it stay writable.
#   refusing_folder.sh TEST_EXE EMULATOR WORK_DIR
set -euo pipefail
. "$(dirname "$0")/../e2e/helpers.sh"

case_name=refusing_folder
exe=$1
emulator=$2
work=$3
folder=$work/refusing-folder

cleanup() {
  chattr -i "$folder" 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT
cleanup
mkdir -p "$folder"
counter_file 41 14.12.2026 7 >"$folder/resetw.dat"
chattr +i "$folder" 2>/dev/null || skip "cannot make $folder immutable (needs root, on ext4, xfs or btrfs)"
# Wine's drive Z: is the Unix root.
TOVREL_REFUSING_FOLDER="Z:${folder//\//\\}" \
  "$emulator" "$exe" --gtest_filter='InPlaceWin32.FolderThatRefusesNewFilesHasTheFileWrittenInPlace'
pass
