#!/usr/bin/env bash
# The README shows the map of the sample files as the program draws it:
# drawn again from examples/, it must equal doc/sample-map.svg byte for byte.
#
#   doc_picture.sh SOURCE_DIR ZUVDIGI
set -u
src=$1 program=$(realpath "$2")
picture=doc/sample-map.svg
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
if ! (cd "$src" && "$program" map --config examples/station.cfg examples/filters.rules -o "$made/map.svg" > /dev/null); then
  echo "zuvdigi map failed on the sample files"
  exit 1
fi
if cmp -s "$made/map.svg" "$src/$picture"; then
  echo "$picture is the program's map of the sample files"
  exit 0
fi
echo "$picture is not the map the program draws now; from the top of the tree, draw it again with"
echo "  build/zuvdigi map --config examples/station.cfg examples/filters.rules -o $picture"
diff "$src/$picture" "$made/map.svg" | head -20
exit 1
