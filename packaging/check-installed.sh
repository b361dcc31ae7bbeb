#!/usr/bin/env bash
# Checks the installed package as a user would meet it: a user who is not root, with an empty
# home folder, starts the installed program offscreen; the windows are driven to save a setting
# and a track list (tests/packaging/InstalledCopyCheck.cpp), and the files must land in the
# user's folders, never beside the program.
#   packaging/check-installed.sh CHECK_PROGRAM
set -euo pipefail
check_program=$1
user=nobody
group=$(id -gn "$user")

home=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$home" "$work"' EXIT
cp "$check_program" "$work/check"
chmod 755 "$work" "$work/check"
chown "$user:$group" "$home"

as_user() {
    setpriv --reuid="$user" --regid="$group" --clear-groups \
        env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 "$@"
}
fail() {
    echo "check-installed: $*" >&2
    exit 1
}

# The installed program starts and keeps running until it is ended.
status=0
as_user timeout 5 /usr/bin/korvalen || status=$?
[ "$status" -eq 124 ] || fail "korvalen ended by itself with status $status"

as_user mkdir -p "$home/tracks"
as_user cp /usr/share/korvalen/Language/lang_english.lng "$home/tracks/track.mid"
as_user timeout 120 "$work/check" /usr/bin/korvalen "$home/tracks/track.mid" >"$work/out" ||
    fail "the windows reported an error: $(cat "$work/out")"
cat "$work/out"

expect() {  # expect KEY VALUE
    grep -qxF "$1=$2" "$work/out" || fail "expected $1=$2"
}
expect portable no
expect languages /usr/share/korvalen/Language/
expect offered English
expect language english
expect settings "$home/.config/korvalen/Korvalen.ini"
expect tracklist "$home/.local/share/korvalen/FileList.dat"
expect proposed "$home/winamp.m3u"

tr -d '\r' <"$home/.config/korvalen/Korvalen.ini" | grep -qx 'Language=english' || fail "setting not saved"
[ "$(cat "$home/.local/share/korvalen/FileList.dat")" = "$home/tracks/track.mid"$'\r' ] ||
    fail "track list not saved"
[ "$(stat -c %a "$home/.config/korvalen")" = 700 ] || fail "settings folder open to others"
for stray in /usr/bin/Korvalen.ini /usr/bin/FileList.dat; do
    [ ! -e "$stray" ] || fail "$stray was written beside the program"
done

# korvalen-cli draws from the same track list.
as_user korvalen-cli build --count 1 -o "$home/list.m3u" 2>/dev/null ||
    fail "korvalen-cli found no track list"
grep -qF "$home/tracks/track.mid" "$home/list.m3u" || fail "korvalen-cli drew from another list"
echo "check-installed: the installed copy keeps its files in the user's folders"
