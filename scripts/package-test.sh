#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# package-test.sh BUILD_DIR: checks the Debian package `make package` left in BUILD_DIR/package/:
# what it holds, what it depends on, that apt would install it, and that the programs unpacked
# from it run and build the sample album it ships.
set -uo pipefail

build=${1:?usage: package-test.sh BUILD_DIR}
shopt -s nullglob
debs=("$build"/package/vellumix_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "package-test: expected one vellumix_*.deb in $build/package, found ${#debs[@]}" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")
echo "package-test: $deb"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# What the package must hold, as extended regular expressions on `dpkg-deb -c`'s paths.
expected=(
  '/usr/bin/vellumix'
  '/usr/bin/vellumix-cli'
  '/usr/share/applications/[^/]+\.desktop'
  '/usr/share/metainfo/[^/]+\.metainfo\.xml'
  '/usr/share/mime/packages/vellumix\.xml'
  '/usr/share/icons/hicolor/32x32/apps/vellumix\.png'
  '/usr/share/icons/hicolor/48x48/apps/vellumix\.png'
  '/usr/share/icons/hicolor/128x128/apps/vellumix\.png'
  '/usr/share/icons/hicolor/256x256/apps/vellumix\.png'
  '/usr/share/icons/hicolor/scalable/apps/vellumix\.svg'
  '/usr/share/man/man1/vellumix\.1(\.gz)?'
  '/usr/share/man/man1/vellumix-cli\.1(\.gz)?'
  '/usr/share/bash-completion/completions/vellumix'
  '/usr/share/bash-completion/completions/vellumix-cli'
  '/usr/share/doc/vellumix/guide/ja\.html'
  '/usr/share/doc/vellumix/guide/en\.html'
  '/usr/share/vellumix/sample/sample\.prj'
  '/usr/share/vellumix/sample/(index|image)\.tpl\.htm'
  '/usr/share/vellumix/sample/photos/SOURCES\.md'
  '/usr/share/locale/en/LC_MESSAGES/vellumix\.mo'
)
for theme in grid dark classic; do
  expected+=("/usr/share/vellumix/themes/$theme/(theme\.ini|preview\.png)"
             "/usr/share/vellumix/themes/$theme/(ja|en)/(index|image)\.tpl\.htm")
done
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
for path in "${expected[@]}"; do
  grep -Eqx "$path" <<<"$contents" || fail "the package holds no ${path//\\/}"
done
templates=$(grep -Ec '/usr/share/vellumix/sample/[a-z]+\.tpl\.htm' <<<"$contents")
[ "$templates" -eq 2 ] || fail "the sample has $templates templates, expected 2"

# dpkg-shlibdeps computed these from the binaries' libraries.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -Eq '(^|, )libjpeg62-turbo' <<<"$depends" || fail "Depends names no JPEG library"
grep -Eq '(^|, )libqt6widgets6' <<<"$depends" || fail "Depends names no Qt 6 Widgets"

# Whether apt could install it with what the archive offers; a simulation needs no root, but
# some setups refuse it to users all the same.
if simulation=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1); then
  if grep -q '^Inst vellumix ' <<<"$simulation"; then
    echo "package-test: apt would install it"
  else
    fail "apt's simulation installs no vellumix"
  fi
elif grep -Eqi 'permission denied|are you root|could not open lock' <<<"$simulation"; then
  echo "package-test: skipped the apt simulation, which this user may not run"
else
  printf '%s\n' "$simulation" | tail -n 20
  fail "apt cannot resolve the package's dependencies"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
cli=$scratch/root/usr/bin/vellumix-cli

# The AppStream data against the desktop file and icons beside it, as software centres see them.
if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net --strict --explain "$scratch/root" ||
    fail "the unpacked tree's AppStream data does not validate"
fi

# The unpacked programs start, with the libraries apt would bring, and report the package's
# version (--version prints "vellumix-cli 0.74 (build X.Y.Z)").
version=$(dpkg-deb -f "$deb" Version)
"$cli" --version | grep -Eq "^vellumix-cli [0-9.]+ \(build ${version//./\\.}\)$" ||
  fail "vellumix-cli --version does not report build $version"
QT_QPA_PLATFORM=offscreen timeout 10 "$scratch/root/usr/bin/vellumix" --version |
  grep -Eq "^vellumix [0-9.]+ \(build ${version//./\\.}\)$" ||
  fail "vellumix --version does not report build $version"
# Their help names the guide where the package puts it, not where a build for another prefix would.
"$cli" --help | grep -q '/usr/share/doc/vellumix/guide/' ||
  fail "vellumix-cli --help does not point to the installed guide"

# The sample, copied to a writable folder as its comments say, builds there.
cp -r "$scratch/root/usr/share/vellumix/sample" "$scratch/sample"
chmod -R u+w "$scratch/sample"
if (cd "$scratch/sample" && XDG_CACHE_HOME="$scratch/cache" "$cli" sample.prj >"$scratch/log" 2>&1); then
  album=$scratch/sample/album
  photos=$(find "$scratch/sample/photos" -maxdepth 1 -name '*.jpg' | wc -l)
  pages=$(find "$album/pages" -maxdepth 1 -name 'photo*.html' 2>/dev/null | wc -l)
  [ -s "$album/index.html" ] || fail "the sample album has no index page"
  [ "$photos" -gt 0 ] && [ "$pages" -eq "$photos" ] ||
    fail "the sample album has $pages image pages for $photos photos"
else
  tail -n 20 "$scratch/log"
  fail "vellumix-cli could not build the unpacked sample"
fi

# The unpacked program finds its English catalogue in ../share/locale/, as an installed one does.
english=$(cd "$scratch/sample" && XDG_CACHE_HOME="$scratch/cache" LANG=en_US.UTF-8 LC_ALL= \
            LANGUAGE= "$cli" --dry-run sample.prj) || true
grep -qx 'Build started' <<<"$english" ||
  fail "vellumix-cli does not speak English under an English locale"

# A new album from the installed themes, found from the unpacked program's folder, and built.
mkdir -p "$scratch/new"
if (cd "$scratch/new" &&
    HOME="$scratch/new" XDG_DATA_HOME= XDG_CACHE_HOME="$scratch/cache" LANG=C.UTF-8 LC_ALL= \
      "$cli" --list-themes | grep -q '^grid ' &&
    HOME="$scratch/new" XDG_DATA_HOME= XDG_CACHE_HOME="$scratch/cache" LANG=C.UTF-8 LC_ALL= \
      "$cli" --new trip.prj --photos "$scratch/sample/photos" --output album --theme dark &&
    XDG_CACHE_HOME="$scratch/cache" "$cli" trip.prj) >"$scratch/new.log" 2>&1; then
  [ -s "$scratch/new/album/index.html" ] || fail "the new album has no index page"
else
  tail -n 20 "$scratch/new.log"
  fail "vellumix-cli could not make and build a new album from the installed themes"
fi

if [ $failures -ne 0 ]; then
  echo "package-test: $failures check(s) failed"
  exit 1
fi
echo "package-test: the package holds, depends on and builds what it should"
