#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Takes the pictures in docs/screenshots/: the desktop program's window after a build of the
# sample album (window.png), its open popup menu with the about submenu (menu.png), its new-album
# dialog (new-album.png), the same window and menu in English (window-en.png, menu-en.png,
# window-en-small.png at the smallest size), and the album
# that build made as a browser shows it: the index page (album.png) and the first photo's page
# (album-page.png), rendered by headless Chromium. Then, for each theme in themes/, an album of the
# same photos made with its English templates: its index page as theme-NAME.png, and a small copy
# as the theme's own preview.png.
# It runs the built program on a private X server with a window manager, on a copy of the sample
# project, with its settings in a temporary folder, so nothing of the user's is touched; the album
# is written into the build tree.
#   scripts/screenshot.sh [BUILD_DIR]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
program="$build/vellumix"
out="$top/docs/screenshots"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work="$build/screenshot"
rm -rf "$work"
mkdir -p "$work/config" "$work/build" "$out"
cp -r "$top/examples" "$work/examples"  # the project's album/ lands in the copy
rm -rf "$work/examples/album"

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# The server picks a free display number and writes it to the file once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

(cd "$work/examples" && exec env XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  "$program" sample.prj) >"$work/vellumix.log" 2>&1 &
pids+=($!)

window=$(xdotool search --sync --onlyvisible --name '^Vellumix- \[sample\.prj\]$' | head -n 1)
xdotool windowactivate --sync "$window"
sleep 0.5
xdotool key --window "$window" Return  # the start button is the default

index="$work/examples/album/index.html"
for _ in $(seq 600); do [ -e "$index" ] && break; sleep 0.1; done
[ -e "$index" ] || { echo "the build wrote no $index" >&2; cat "$work/vellumix.log" >&2; exit 1; }
sleep 1
import -window "$window" -frame "$out/window.png"

# The menu button sits 31 pixels from the client area's right edge, 10 from its top, 26 x 48.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH - 31 + 13)) $((10 + 24)) click 1
sleep 0.7
xdotool key a  # the about submenu's accelerator letter
sleep 0.7
# Menus are windows of their own: take the screen around the window and the menus.
import -window root -crop "$((1024 - X + 10))x$((HEIGHT + 60))+$((X - 10))+$((Y - 40))" +repage \
  "$out/menu.png"
xdotool key Escape Escape

# The new-album dialog, from the same menu by its accelerator letter, with a folder of the sample
# photos typed in. The folder lies in a short temporary one, as a user's Pictures folder would:
# the dialog shows whole paths.
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"; cleanup' EXIT
mkdir -p "$pictures/Pictures"
cp -r "$top/examples/photos" "$pictures/Pictures/Small Wonders"
xdotool mousemove --window "$window" $((WIDTH - 31 + 13)) $((10 + 24)) click 1
sleep 0.7
xdotool key n
dialog=$(xdotool search --sync --onlyvisible --name '^新しいアルバム$' | head -n 1)
xdotool windowactivate --sync "$dialog"
sleep 0.3
xdotool type --delay 0 "$pictures/Pictures/Small Wonders"  # the photo folder has the focus
sleep 1
import -window "$dialog" -frame "$out/new-album.png"
xdotool key Escape

# The window in English, told so by its settings file under the same C locale, after a build
# (window-en.png), with its menu and the about submenu (menu-en.png), and at the smallest size
# it allows (window-en-small.png), where the longer English texts must still fit.
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
unset 'pids[-1]'
mkdir -p "$work/config-en/vellumix"
printf '[Option]\nLanguage=en\n' >"$work/config-en/vellumix/vellumix.ini"
(cd "$work/examples" && exec env XDG_CONFIG_HOME="$work/config-en" XDG_DATA_HOME="$work/data" \
  LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  "$program" sample.prj) >"$work/vellumix-en.log" 2>&1 &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Vellumix- \[sample\.prj\]$' | head -n 1)
xdotool windowactivate --sync "$window"
sleep 0.5
xdotool key --window "$window" Return
sleep 3
import -window "$window" -frame "$out/window-en.png"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH - 31 + 13)) $((10 + 24)) click 1
sleep 0.7
xdotool key a  # &About
sleep 0.7
import -window root -crop "$((1024 - X + 10))x$((HEIGHT + 60))+$((X - 10))+$((Y - 40))" +repage \
  "$out/menu-en.png"
xdotool key Escape Escape
xdotool windowsize --sync "$window" 320 240
sleep 0.5
import -window "$window" -frame "$out/window-en-small.png"

# The browser gets a profile of its own in the work folder, so the user's is never touched.
render() {  # render PAGE PNG
  chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/chromium" \
    --window-size=1200,900 --screenshot="$2" "file://$1" >>"$work/chromium.log" 2>&1
  [ -s "$2" ] || { echo "chromium wrote no $2" >&2; cat "$work/chromium.log" >&2; exit 1; }
}
render "$index" "$out/album.png"
# The first photo's page: the pages folder also holds the blank page.
first_page=$(find "$work/examples/album/pages" -name '*.html' | sort | head -n 1)
render "$first_page" "$out/album-page.png"
echo "wrote window.png, menu.png, new-album.png, window-en.png, menu-en.png, window-en-small.png,"
echo "album.png and album-page.png in $out"

# Each theme's album is made as a newcomer's is: a new album of the sample photos in English, with
# the sample's texts filled in.
cli="$build/vellumix-cli"
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }
for theme_dir in "$top"/themes/*/; do
  theme=$(basename "$theme_dir")
  [ -f "$theme_dir/theme.ini" ] || continue
  album="$work/theme-$theme/album"
  project="$work/theme-$theme/album.prj"
  rm -rf "$work/theme-$theme"
  { env LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE= XDG_DATA_HOME="$work/no-themes" \
      "$cli" --new "$project" --photos "$work/examples/photos" --output "$album" --theme "$theme" \
      --title 'Small Wonders' &&
    sed -i -e 's|^Text2=$|Text2=Grass, water, petals and sky, seen up close|' \
      -e 's|^Text3=$|Text3=Photographs by Marco Cogoni, Hylke Bons, Sergey Nazarov, Charles Barbin, blackcombwhistler07, Jens Ansorg, Lennart Poettering and Andrea Cimitan|' \
      -e 's|^Text4=$|Text4=The photographs are free: you may share and change them under the GNU General Public License, version 2 or later.|' \
      -e 's|^DateFormat=.*|DateFormat=%Y|' "$project" &&
    "$cli" "$project"; } >"$work/theme-$theme.log" 2>&1 \
    || { echo "the $theme album failed" >&2; cat "$work/theme-$theme.log" >&2; exit 1; }
  # Lazy thumbnails at the window's edge may still be on their way when the picture is taken: a
  # copy of the page that loads them all at once is what gets rendered.
  sed 's/ loading="lazy"\| decoding="async"//g' "$album/index.html" >"$album/screenshot.html"
  # The dark theme is shown as most of its readers will see it; the others in light colours.
  scheme=1
  [ "$theme" = dark ] && scheme=0
  for size in 1200,900 1280,800; do
    chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
      --user-data-dir="$work/chromium" --blink-settings=preferredColorScheme=$scheme \
      --virtual-time-budget=10000 --run-all-compositor-stages-before-draw \
      --window-size=$size --screenshot="$work/theme-$theme-$size.png" "file://$album/screenshot.html" \
      >>"$work/chromium.log" 2>&1
    [ -s "$work/theme-$theme-$size.png" ] \
      || { echo "chromium wrote no picture of $theme" >&2; cat "$work/chromium.log" >&2; exit 1; }
  done
  cp "$work/theme-$theme-1200,900.png" "$out/theme-$theme.png"
  # Half size in 256 colours keeps the preview small enough to ship with every installation.
  convert "$work/theme-$theme-1280,800.png" -resize 640x -strip -colors 256 "PNG8:$theme_dir/preview.png"
done
echo "wrote theme-*.png in $out and preview.png in each theme"
