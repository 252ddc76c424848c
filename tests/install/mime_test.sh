#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# mime_test.sh UPDATE_MIME_DATABASE MIME_XML MIME_PROBE SAMPLE_PRJ
# Installs the MIME rule into a scratch XDG data folder (beside the system's, so text/plain and
# the rest are known) and checks what a Qt program, and GIO where `gio` exists, make of .prj
# files: only those with an [InOut] section are Vellumix projects.
set -euo pipefail
update_mime_database=$1 mime_xml=$2 probe=$3 sample=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data/mime/packages" "$scratch/files"
cp "$mime_xml" "$scratch/data/mime/packages/vellumix.xml"
"$update_mime_database" "$scratch/data/mime" >/dev/null 2>&1
export XDG_DATA_HOME=$scratch/data
export XDG_DATA_DIRS=${XDG_DATA_DIRS:-/usr/local/share:/usr/share}

project=application/x-vellumix-project
f=$scratch/files
cp "$sample" "$f/sample.prj"                                  # comment lines, then [InOut]
printf '[InOut]\r\nImgSrcDir=photos\\\r\n' >"$f/windows.prj"    # as the Windows program wrote it
printf '\xef\xbb\xbf[InOut]\nOutputDir=album/\n' >"$f/bom.prj"
printf '; old\r[InOut]\r' >"$f/cr-lines.prj"
printf '[General]\nName=other program\n' >"$f/other-ini.prj"
printf 'PROJCS["WGS 84 / UTM zone 33N",GEOGCS["WGS 84"]]\n' >"$f/projection.prj"
printf 'Title=[InOut] in the middle of a line\n' >"$f/mention.prj"
cases=(
  "sample.prj       $project"
  "windows.prj      $project"
  "bom.prj          $project"
  "cr-lines.prj     $project"
  "other-ini.prj    text/plain"
  "projection.prj   text/plain"
  "mention.prj      text/plain"
)

failures=0
check() {  # check TOOL FILE GOT WANT
  local tool=$1 file=$2 got=$3 want=$4
  [ "$got" = "$want" ] && return
  echo "FAIL ($tool): $file is $got, expected $want"
  failures=$((failures + 1))
}

for c in "${cases[@]}"; do
  read -r file want <<<"$c"
  got=$("$probe" "$f/$file" | sed 's/.* //')
  check Qt "$file" "$got" "$want"
  if command -v gio >/dev/null; then
    got=$(gio info -a standard::content-type "$f/$file" | sed -n 's/.*content-type: //p')
    check GIO "$file" "$got" "$want"
  fi
done
if [ $failures -ne 0 ]; then exit 1; fi
echo "all ${#cases[@]} files recognised as expected"
