#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fetches the photos `make bench` times: two Debian wallpaper packages, downloaded (not
# installed) with apt-get download and unpacked with dpkg -x into FOLDER/extracted. The
# packages are kept in FOLDER/debs, so later runs download nothing. When they cannot be had,
# this says so and succeeds anyway: the benchmark then generates its photos, and says so too.
#
#   bench-corpus.sh FOLDER
set -uo pipefail

folder=${1:?usage: bench-corpus.sh FOLDER}
packages=(mate-backgrounds plasma-workspace-wallpapers)
mkdir -p "$folder/debs"

for p in "${packages[@]}"; do
  if ! compgen -G "$folder/debs/${p}_*.deb" >/dev/null; then
    (cd "$folder/debs" && apt-get download -q "$p") ||
      echo "bench-corpus: could not download $p; the benchmark will use generated photos" >&2
  fi
done

# Unpacked afresh from the kept packages, so the folder holds exactly their files.
rm -rf "$folder/extracted"
mkdir -p "$folder/extracted"
for deb in "$folder"/debs/*.deb; do
  [ -e "$deb" ] || continue
  dpkg -x "$deb" "$folder/extracted" ||
    echo "bench-corpus: could not unpack $deb" >&2
done
exit 0
