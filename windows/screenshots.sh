#!/usr/bin/env bash
# The pictures of the Windows program for the README: its windows drawn under Wine, in Windows'
# own style and Tahoma, in a virtual display, after ./dev windows:
#   windows/screenshots.sh BUILD_DIR [FOLDER]    (FOLDER: docs/windows/ by default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
folder=$(realpath -m "${2:-$here/../docs/windows}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/wine.sh" "$build"
"$WINESERVER" -k 2>/dev/null || true  # one started without a display shows no window
xvfb-run -a -s "-screen 0 1280x900x24" "$WINE" "$build/bin/korvalen_screenshots.exe" \
    "Z:${work//\//\\}" english </dev/null >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
"$WINESERVER" -k 2>/dev/null || true
mkdir -p "$folder"
for picture in main-english about; do
    cp "$work/$picture.png" "$folder/${picture%-english}.png"
    echo "wrote $folder/${picture%-english}.png"
done
