#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that building and testing Vellumix need, and only those that are
# missing. Safe to run again; non-interactive; uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libjpeg62-turbo-dev
  libgtest-dev libgmock-dev
  clang-tidy                                        # make tidy
  clang libclang-rt-14-dev                          # make fuzz: libFuzzer and the sanitizer runtimes
  qt6-base-dev libcanberra-dev cmark-gfm            # the desktop program and its guide page
  fonts-ipafont-gothic                              # its Japanese window font
  xvfb openbox xdotool imagemagick                  # make screenshot
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
