#!/usr/bin/env bash
# Runs the Windows test of a folder that refuses new files under Wine, which
# does not keep to a folder's access control list: the folder is an immutable
# Unix directory, in which not even root may create a file while the files in
# it stay writable.
#   refusing_folder.sh WORK_DIR EMULATOR TEST_EXE
set -euo pipefail

readonly skip_code=77
work=$1
emulator=$2
exe=$3
folder=$work/refusing-folder

cleanup() {
  chattr -i "$folder" 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT
cleanup
mkdir -p "$folder"
printf '41\r\n14.12.2026\r\n7\r\n' >"$folder/resetw.dat"
if ! chattr +i "$folder" 2>/dev/null; then
  echo "SKIP: cannot make $folder immutable (needs root, on ext4, xfs or btrfs)"
  exit "$skip_code"
fi
# Wine's drive Z: is the Unix root.
TOVREL_REFUSING_FOLDER="Z:${folder//\//\\}" \
  "$emulator" "$exe" --gtest_filter='InPlaceWin32.FolderThatRefusesNewFilesHasTheFileWrittenInPlace'
