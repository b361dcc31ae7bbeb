#!/usr/bin/env bash
# Checks the installed package as a user would meet it: a user who is not root, with an empty
# home folder, starts the installed program offscreen; the windows are driven to save a setting
# and a track list (tests/packaging/InstalledCopyCheck.cpp), and the files must land in the
# user's folders, never beside the program.
#   packaging/check-installed.sh CHECK_PROGRAM
#   packaging/check-installed.sh --cli-only    (korvalen-cli installed without korvalen)
set -euo pipefail
check_program=$1
user=nobody
group=$(id -gn "$user")

home=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$home" "$work"' EXIT
[ "$check_program" = --cli-only ] || cp "$check_program" "$work/check"
chmod 755 "$work"
[ "$check_program" = --cli-only ] || chmod 755 "$work/check"
chown "$user:$group" "$home"

as_user() {
    setpriv --reuid="$user" --regid="$group" --clear-groups \
        env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 "$@"
}
fail() {
    echo "check-installed: $*" >&2
    exit 1
}

# korvalen-cli alone: no Qt, its manual page and completions, and it works for a user.
check_cli() {
    if dpkg-query -W -f='${Depends}' korvalen-cli | grep -qi qt; then
        fail "korvalen-cli depends on Qt: $(dpkg-query -W -f='${Depends}' korvalen-cli)"
    fi
    ! ldd /usr/bin/korvalen-cli | grep -qi qt || fail "korvalen-cli links Qt"
    for file in /usr/share/man/man1/korvalen-cli.1.gz \
        /usr/share/bash-completion/completions/korvalen-cli \
        /usr/share/zsh/vendor-completions/_korvalen-cli \
        /usr/share/fish/vendor_completions.d/korvalen-cli.fish; do
        [ -f "$file" ] || fail "$file is missing"
    done
    as_user korvalen-cli --version | grep -qx "korvalen-cli (Korvalen) [0-9.]*" ||
        fail "korvalen-cli --version"
    as_user mkdir -p "$home/cli"
    as_user cp /usr/share/doc/korvalen-cli/copyright "$home/cli/a.mid"
    as_user korvalen-cli scan --kinds mid "$home/cli" >"$work/scan"
    [ "$(cat "$work/scan")" = "$home/cli/a.mid" ] || fail "korvalen-cli scan: $(cat "$work/scan")"
    as_user korvalen-cli build -q --count 1 --list - -o - <"$work/scan" >"$work/built"
    cmp -s "$work/scan" "$work/built" || fail "korvalen-cli build from standard input"
}
if [ "$check_program" = --cli-only ]; then
    check_cli
    echo "check-installed: korvalen-cli works alone, without Qt"
    exit 0
fi
check_cli

# The installed program tells its version without a display, and starts and keeps running
# until it is ended.
setpriv --reuid="$user" --regid="$group" --clear-groups env -i HOME="$home" PATH=/usr/bin:/bin \
    korvalen --version | grep -qx "korvalen (Korvalen) [0-9.]*" || fail "korvalen --version"
[ -f /usr/share/man/man1/korvalen.1.gz ] || fail "korvalen(1) is missing"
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
