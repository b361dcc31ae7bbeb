# Sourced by the Windows scripts: a Wine of our own in the build folder, without a display, with
# Tahoma (Debian's fonts-wine) as Windows has it, and a drive K: of its own for the tests,
# mapped to an empty folder.
#   . windows/wine.sh BUILD_DIR
wine_build=$(cd "$1" && pwd)
export WINEPREFIX=$wine_build/wine WINEDEBUG=-all LC_ALL=C.UTF-8
export WINE=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver
unset DISPLAY WAYLAND_DISPLAY
if [ ! -d "$WINEPREFIX/dosdevices" ]; then
    "$WINE" wineboot --init </dev/null >/dev/null 2>&1
    "$WINESERVER" -w
fi
# Wine links the user's folders (Music, Documents, ...) to the home folder of this machine; here
# they are folders of the prefix, so that nothing a test writes lands in a real home.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then
        rm "$link"
        mkdir "$link"
    fi
done
# Without it Qt falls back to a serif face for the windows' text.
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
cp -u /usr/share/wine/fonts/tahoma*.ttf "$fonts/"
rm -rf "$wine_build/drive-k"
mkdir "$wine_build/drive-k"
ln -sfn "$wine_build/drive-k" "$WINEPREFIX/dosdevices/k:"
# One server for every Wine process of the run, and the services Wine starts with its first
# program, up before the first test: started by a test, they would hold its output open, and
# ctest would wait for them.
"$WINESERVER" -p </dev/null >/dev/null 2>&1 || true  # one may be running already
"$WINE" cmd.exe /c exit </dev/null >/dev/null 2>&1
