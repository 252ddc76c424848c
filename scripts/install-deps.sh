#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that building and testing Vellumix need, and only those that are
# missing. Safe to run again; non-interactive; uses sudo when not run as root.
#
#   install-deps.sh         what make build, make test and make demo need
#   install-deps.sh bench   that, and the other thumbnailers make bench times Vellumix against
#   install-deps.sh screenshot  that, and the browser make screenshot shows the sample album in
#   install-deps.sh checkers DIR  that, and the themes' browser checkers, html-validate and
#                               axe-core, into DIR/node_modules at the versions
#                               tests/browser/package-lock.json pins: the same checkers on every
#                               machine, and nothing installed for the whole system
set -euo pipefail

if [ "${1:-}" = checkers ] && [ -z "${2:-}" ]; then
  echo "usage: install-deps.sh checkers DIR" >&2
  exit 64
fi

packages=(
  build-essential cmake ninja-build pkg-config
  gettext                                           # the texts' catalogues: xgettext, msgfmt
  locales                                           # the locales the language tests run under
  libjpeg62-turbo-dev
  libexiv2-dev                                      # photo metadata
  libmicrohttpd-dev                                 # the live preview's HTTP server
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
  chromium chromium-driver python3-selenium nodejs  # the themes' browser checks
)
# Some nodejs builds carry npm themselves, and Debian's npm package would conflict with them.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi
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

# The tests run the programs under Japanese and English locales, and a fresh Debian system has
# only C.UTF-8: the two are generated once, and only when missing.
wanted_locales=(ja_JP.UTF-8 en_US.UTF-8)
missing_locales=()
for l in "${wanted_locales[@]}"; do
  # locale -a names them in lower case without the dash: ja_JP.utf8
  short="${l%%.*}.utf8"
  if ! locale -a 2>/dev/null | grep -qx "$short"; then
    missing_locales+=("$l")
  fi
done
if [ ${#missing_locales[@]} -gt 0 ]; then
  echo "Generating locales: ${missing_locales[*]}"
  for l in "${missing_locales[@]}"; do
    # Uncomment the line when it is there, append it when it is not.
    if grep -qE "^# *$l UTF-8\$" /etc/locale.gen; then
      $sudo sed -i -E "s/^# *($l UTF-8)\$/\1/" /etc/locale.gen
    elif ! grep -qE "^$l UTF-8\$" /etc/locale.gen; then
      echo "$l UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    fi
  done
  $sudo locale-gen
fi

# The benchmark's photos come from packages it downloads without installing them
# (scripts/bench-corpus.sh): apt must know of them.
if [ "${1:-}" = bench ] && [ $updated -eq 0 ] &&
   ! apt-cache show mate-backgrounds plasma-workspace-wallpapers >/dev/null 2>&1; then
  $sudo apt-get update -q || echo "install-deps: apt-get update failed; the benchmark may have to generate its photos" >&2
fi

# The checkers come from the npm registry, exactly as the lock file lists them (npm ci checks
# every package's integrity hash). A copy of the lock file is left beside them once they are in
# place: while it matches, they are the pinned versions, and a run again needs no network.
if [ "${1:-}" = checkers ]; then
  sources="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/browser"
  dir=$2
  if cmp -s "$sources/package-lock.json" "$dir/installed-package-lock.json" &&
     [ -x "$dir/node_modules/.bin/html-validate" ] &&
     [ -f "$dir/node_modules/axe-core/axe.min.js" ]; then
    exit 0
  fi
  mkdir -p "$dir"
  rm -f "$dir/installed-package-lock.json"
  cp "$sources/package.json" "$sources/package-lock.json" "$dir/"
  echo "Installing the browser checkers into $dir"
  (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  cp "$sources/package-lock.json" "$dir/installed-package-lock.json"
fi
