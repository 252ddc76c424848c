#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that building and testing Vellumix need, and only those that are
# missing. Safe to run again; non-interactive; uses sudo when not run as root.
#
#   install-deps.sh         what make build, make test and make demo need
#   install-deps.sh bench   that, and the other thumbnailers make bench times Vellumix against
#   install-deps.sh screenshot  that, and the browser make screenshot shows the sample album in
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libjpeg62-turbo-dev
  libexiv2-dev                                      # photo metadata
  libgtest-dev libgmock-dev
  clang-tidy                                        # make tidy
  clang libclang-rt-14-dev                          # make fuzz: libFuzzer and the sanitizer runtimes
  qt6-base-dev libcanberra-dev cmark-gfm            # the desktop program and its guide page
  fonts-ipafont-gothic                              # its Japanese window font
  xvfb openbox xdotool imagemagick                  # make screenshot
  desktop-file-utils appstream shared-mime-info     # checks of the desktop entry, AppStream
  libglib2.0-bin groff-base                         #   data, MIME rule and man pages
  dpkg-dev file                                     # make package: dpkg-shlibdeps finds Depends
  bash-completion                                   # the completions' tests, with its helpers
)
if [ "${1:-}" = bench ]; then
  packages+=(libvips-tools)                         # vipsthumbnail; mogrify is imagemagick's
fi
if [ "${1:-}" = screenshot ]; then
  packages+=(chromium)                              # renders the album's pages headless
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
updated=0
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  updated=1
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The benchmark's photos come from packages it downloads without installing them
# (scripts/bench-corpus.sh): apt must know of them.
if [ "${1:-}" = bench ] && [ $updated -eq 0 ] &&
   ! apt-cache show mate-backgrounds plasma-workspace-wallpapers >/dev/null 2>&1; then
  $sudo apt-get update -q || echo "install-deps: apt-get update failed; the benchmark may have to generate its photos" >&2
fi
