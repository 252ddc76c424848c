#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the metadata of the sample album's photos (examples/photos/): a title (XMP dc:title), a
# one-sentence caption (XMP dc:description), the authors (EXIF Artist) and the copyright line
# (EXIF Copyright) as photos/SOURCES.md states them, and the year (XMP photoshop:DateCreated).
# The days the photos were taken are not known, so the date is the year alone: the earliest
# year of the photo's copyright line. The sample project shows it with DateFormat=%Y.
#
# This was run once and its result committed; run it again after changing a text here. It
# needs the exiv2 command-line tool, from the Debian package of that name, which the build
# does not need. Exiv2 rewrites only the metadata segments of each file, never its picture,
# and removes whatever metadata a file held before, so a second run gives the same files.
#   scripts/tag-sample-photos.sh
set -euo pipefail

photos="$(cd "$(dirname "$0")/.." && pwd)/examples/photos"
command -v exiv2 >/dev/null || { echo "no exiv2: install the Debian package exiv2" >&2; exit 1; }

licence="Licensed under the GNU GPL, version 2 or later"

tag() {  # tag FILE YEAR ARTIST COPYRIGHT TITLE CAPTION
  local file="$photos/$1"
  [ -f "$file" ] || { echo "no $file" >&2; exit 1; }
  exiv2 -q delete "$file"  # EXIF, IPTC, XMP and the comment: nothing old is left over
  exiv2 -q \
    -M"set Exif.Image.Artist Ascii $3" \
    -M"set Exif.Image.Copyright Ascii Copyright $4. $licence." \
    -M"set Xmp.dc.title lang=x-default $5" \
    -M"set Xmp.dc.description lang=x-default $6" \
    -M"set Xmp.photoshop.DateCreated $2" \
    modify "$file"
}

tag 01-dune-grass.jpg 2007 "Marco Cogoni; Hylke Bons" \
  "2007 Marco Cogoni; 2008 Hylke Bons" \
  "Dune Grass" \
  "Golden grass on a dune bends in the wind above a blue sea."
tag 02-storm-over-road.jpg 2008 "Sergey Nazarov" \
  "2008 Sergey Nazarov" \
  "Storm over the Road" \
  "Dark storm clouds hang over open fields beyond a blurred roadside barrier."
tag 03-water-drop.jpg 2008 "Charles Barbin" \
  "2008 Charles Barbin" \
  "Water Drop" \
  "A drop falling into still water throws up a small crown of splashes."
tag 04-raindrops-on-leaf.jpg 2008 "blackcombwhistler07" \
  "2008 blackcombwhistler07" \
  "Raindrops on a Leaf" \
  "Beads of rain rest on a broad green leaf among blades of grass."
tag 05-ladybird.jpg 2008 "Charles Barbin" \
  "2008 Charles Barbin" \
  "Ladybird" \
  "A ladybird walks along a grass stem above blue forget-me-nots."
tag 06-marigold.jpg 2008 "Charles Barbin" \
  "2008 Charles Barbin" \
  "Marigold" \
  "A red and gold marigold opens against the blurred green of a garden."
tag 07-orange-blossom.jpg 2005 "Jens Ansorg" \
  "2005 Jens Ansorg" \
  "Orange Blossom" \
  "Sunlight glows through the orange petals of a flower seen up close."
tag 08-yellow-flower.jpg 2008 "Charles Barbin" \
  "2008 Charles Barbin" \
  "Yellow Flower" \
  "Bright yellow petals curve away from the dark-tipped stamens at the flower's heart."
tag 09-dandelion-seeds.jpg 2008 "Charles Barbin; Hylke Bons" \
  "2008 Charles Barbin; 2008 Hylke Bons" \
  "Dandelion Seeds" \
  "Two dandelion seeds spread their fine parachutes, still holding on to the seed head."
tag 10-green-leaf.jpg 2008 "Lennart Poettering; Andrea Cimitan" \
  "2008 Lennart Poettering; 2008 Andrea Cimitan" \
  "Green Leaf" \
  "Light shines through a green leaf and shows its fine parallel veins."

echo "tagged the photos in $photos"
