#!/usr/bin/env bash
# The Windows program as its users get it, from a build folder of ./dev windows:
#   windows/package.sh BUILD_DIR
# makes BUILD_DIR/package/korvalen-<version>-windows.zip, the portable folder (the programs with
# Language\ beside them and all they load), once every DLL that a file of it imports is found in
# the folder or in Windows; and BUILD_DIR/package/korvalen-<version>-setup.exe, made with NSIS.
# The setup is then checked under Wine: it installs silently, the installed program starts and
# builds a play list, keeping its files in %APPDATA%\Korvalen\, and its uninstaller leaves
# nothing of the installation behind.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=korvalen-$version-windows
out=$build/package
portable=$out/$name

say() { printf '\033[1m==> %s\033[0m\n' "$*"; }
fail() {
    echo "windows/package.sh: $*" >&2
    exit 1
}

say "The portable folder $name"
rm -rf "$out"
cmake --install "$build" --prefix "$portable" >/dev/null

. "$here/wine.sh" "$build"
"$WINESERVER" -k 2>/dev/null || true  # each step below waits for its own Wine processes

# Every import of every program and library is in the folder (the loader looks in the
# program's folder first, for the plugins too) or is Windows' own.
system32=$WINEPREFIX/drive_c/windows/system32
missing=0
while IFS= read -r -d '' file; do
    while read -r dll; do
        lower=${dll,,}
        [ -n "$(find "$portable" -maxdepth 1 -iname "$dll" -print -quit)" ] && continue
        [ -e "$system32/$lower" ] && continue
        case $lower in api-ms-win-* | ext-ms-win-*) continue ;; esac
        echo "${file#"$portable"/} imports $dll, which is neither in the folder nor in Windows" >&2
        missing=1
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$portable" -iname '*.exe' -print0 -o -iname '*.dll' -print0)
[ $missing -eq 0 ] || fail "the portable folder lacks DLLs"
(cd "$out" && zip -qr9 "$name.zip" "$name")

say "The setup korvalen-$version-setup.exe"
setup=$out/korvalen-$version-setup.exe
makensis -V2 -DVERSION="$version" -DSOURCE="$portable" -DOUTFILE="$setup" \
    "$here/installer.nsi" >"$out/makensis.log" || { cat "$out/makensis.log" >&2; exit 1; }

say "Installing it silently under Wine"
run() {  # run WINDOWS_PROGRAM ARGUMENTS... (its output in $out/wine.log), then its end
    "$WINE" "$@" >>"$out/wine.log" 2>&1 </dev/null
    local status=$?
    "$WINESERVER" -w
    return $status
}
installed="$WINEPREFIX/drive_c/Program Files/Korvalen"
user=$(id -un)
appdata="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Korvalen"
rm -rf "$installed" "$appdata"
run "$setup" /S || fail "the setup failed"
for file in bin/korvalen.exe bin/korvalen-cli.exe bin/Qt6Core.dll bin/platforms/qwindows.dll \
    share/korvalen/Language/lang_english.lng Uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the setup installed no $file"
done
find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" -name 'Korvalen.lnk' |
    grep -q . || fail "no Start menu entry"

say "Starting the installed program in a virtual display"
# A Wine server started without a display shows no window: this run gets one of its own.
"$WINESERVER" -k 2>/dev/null || true
status=0
xvfb-run -a -s "-screen 0 1024x768x24" timeout 20 "$WINE" "$installed/bin/korvalen.exe" \
    >>"$out/wine.log" 2>&1 </dev/null || status=$?
"$WINESERVER" -k 2>/dev/null || true
[ $status -eq 124 ] || fail "the installed korvalen.exe ended by itself with status $status"

# The windows, driven as a user would, save a setting and a track list and propose a play list
# (tests/packaging/InstalledCopyCheck.cpp); the installed korvalen-cli builds one from that list.
track='C:\users\Public\track.mid'
cp "$installed/share/korvalen/Language/lang_english.lng" "$WINEPREFIX/drive_c/users/Public/track.mid"
WINEQT_QPA_PLATFORM=offscreen "$WINE" "$build/bin/korvalen_installed_check.exe" \
    'C:\Program Files\Korvalen\bin\korvalen.exe' "$track" >"$out/check.txt" 2>>"$out/wine.log" \
    </dev/null || fail "the windows reported an error: $(cat "$out/check.txt")"
"$WINESERVER" -w
tr -d '\r' <"$out/check.txt"
expect() {  # expect KEY VALUE
    tr -d '\r' <"$out/check.txt" | grep -qxF "$1=$2" || fail "expected $1=$2"
}
expect portable no
expect languages 'C:\Program Files\Korvalen\share\korvalen\Language\'
expect language english
expect settings "C:\\users\\$user\\AppData\\Roaming\\Korvalen\\Korvalen.ini"
expect tracklist "C:\\users\\$user\\AppData\\Roaming\\Korvalen\\FileList.dat"
[ -f "$appdata/Korvalen.ini" ] && [ -f "$appdata/FileList.dat" ] ||
    fail "the settings and the track list are not in %APPDATA%\\Korvalen"
[ ! -e "$installed/bin/Korvalen.ini" ] && [ ! -e "$installed/bin/FileList.dat" ] ||
    fail "the installed copy wrote beside the program"
run "$installed/bin/korvalen-cli.exe" build --count 1 -o 'C:\users\Public\list.m3u' ||
    fail "the installed korvalen-cli found no track list"
grep -qF "$track" "$WINEPREFIX/drive_c/users/Public/list.m3u" ||
    fail "the installed korvalen-cli drew from another list"

say "Uninstalling it"
run "$installed/Uninstall.exe" /S || fail "the uninstaller failed"
[ ! -e "$installed" ] || fail "the uninstaller left $(find "$installed" | head -5)"
! find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu" -name 'Korvalen*' |
    grep -q . || fail "the Start menu entry stayed"
! grep -q 'Uninstall\\\\Korvalen' "$WINEPREFIX/system.reg" || fail "the uninstall entry stayed"
rm -rf "$WINEPREFIX/drive_c/users/Public/track.mid" "$WINEPREFIX/drive_c/users/Public/list.m3u"
"$WINESERVER" -k 2>/dev/null || true  # nothing of Wine stays running
say "The setup installs, runs and uninstalls cleanly: $setup"
