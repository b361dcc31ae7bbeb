#!/usr/bin/env bash
# Cross-builds what the Windows program links against, from Debian's own source packages, with
# Debian's mingw-w64: Qt 6 (Core, Gui, Widgets, Test and the Windows plugins only), mpg123,
# TagLib and SQLite, all installed in one prefix. The prefix is cached outside the tree under a
# key made of the source versions, the compiler and this script (which holds every configure
# option), so that a second run finds it at once:
#   windows/libraries.sh [CACHE]     prints the prefix on its last line
# CACHE defaults to $KORVALEN_WINDOWS_CACHE, else /var/cache/korvalen-windows when it can be
# written, else ~/.cache/korvalen-windows. KORVALEN_JOBS limits the parallel jobs (default: every
# core this process may use).
#
# The sources come with apt-get through an apt configuration of our own (its own deb-src lines
# and state folder in the cache), so the machine's apt setup is left as it is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=${KORVALEN_JOBS:-$(nproc)}
host=x86_64-w64-mingw32
sources=(qt6-base mpg123 taglib sqlite3)

# The configure options: with the source versions and the compiler, they make the cache key.
mpg123_options=(--enable-shared --disable-static --with-cpu=x86-64 --disable-modules)
# Debian's TagLib takes utfcpp from the system (libutfcpp-dev: headers only), and zlib, for
# compressed ID3v2 frames, from Debian's libz-mingw-w64-dev.
taglib_options=(-DBUILD_SHARED_LIBS=ON -DBUILD_BINDINGS=OFF -DBUILD_EXAMPLES=OFF
                -DBUILD_TESTS=OFF -DWITH_ZLIB=ON "-DCMAKE_CXX_FLAGS=-isystem /usr/include/utf8cpp")
# SQLite with the options Debian builds it with.
sqlite3_cflags="-O2 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3
    -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
    -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ENABLE_JSON1
    -DSQLITE_THREADSAFE=1 -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25
    -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION -DSQLITE_MAX_VARIABLE_NUMBER=250000"
# Qt: only what the program and its tests use, against the host's Qt tools (moc, rcc, uic) of
# the same version. OpenGL is switched off by its input (the feature alone leaves Direct2D
# asking for it); Debian's source has no Wintab, so no tablet events.
qt_options=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
            -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
            -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF
            -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF
            -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=ON
            -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_pdf=OFF -DFEATURE_zstd=OFF
            -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
            -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
            -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF)

default_cache() {
    if [ -n "${KORVALEN_WINDOWS_CACHE:-}" ]; then
        echo "$KORVALEN_WINDOWS_CACHE"
    elif mkdir -p /var/cache/korvalen-windows 2>/dev/null && [ -w /var/cache/korvalen-windows ]; then
        echo /var/cache/korvalen-windows
    else
        echo "${XDG_CACHE_HOME:-$HOME/.cache}/korvalen-windows"
    fi
}
cache=${1:-$(default_cache)}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

say() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

# The project's own apt: Debian 12's source lines, signed by Debian's archive key, and a state
# folder of its own.
apt_setup() {
    local dir=$cache/apt
    mkdir -p "$dir/state/lists/partial" "$dir/cache/archives/partial" "$dir/parts"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    local mirror=http://deb.debian.org
    printf 'deb-src [signed-by=%s] %s/%s main\n' \
        "$keyring" "$mirror" "debian bookworm" \
        "$keyring" "$mirror" "debian bookworm-updates" \
        "$keyring" "$mirror" "debian-security bookworm-security" >"$dir/sources.list"
    cat >"$dir/apt.conf" <<EOF
Dir::State "$dir/state";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$dir/cache";
Dir::Etc::SourceList "$dir/sources.list";
Dir::Etc::SourceParts "$dir/parts";
Debug::NoLocking "true";
APT::Sandbox::User "root";
EOF
    export APT_CONFIG=$dir/apt.conf
    apt-get update -qq >&2
}

# The .dsc file name of each source package apt would fetch, e.g. qt6-base_6.4.2+dfsg-10.dsc.
source_dscs() {
    for package in "${sources[@]}"; do
        apt-get source --print-uris -qq "$package" | awk '{print $2}' | grep '\.dsc$'
    done
}

cache_key() {  # cache_key DSC...
    {
        printf '%s\n' "$@"
        "$host-g++-posix" --version | head -1
        dpkg-query -W -f='${Package} ${Version}\n' qt6-base-dev-tools mingw-w64-x86-64-dev \
            libz-mingw-w64-dev
        printf '%s\n' "${mpg123_options[@]}" "${taglib_options[@]}" "$sqlite3_cflags" "${qt_options[@]}"
        cat "$here/mingw-w64.cmake"
    } | sha256sum | cut -c1-16
}

# apt checks every file it fetches against the signed source index. Some upstream signatures
# (.asc) a .dsc names are not served by every mirror; they are not needed to unpack, so the
# package is unpacked from a copy of its .dsc without them, and dpkg-source still checks the
# checksums of everything else.
fetch_and_unpack() {  # fetch_and_unpack PACKAGE DSC DIR
    local package=$1 dsc=$2 dir=$3
    local log=$work/apt-$package.log
    (cd "$work/download" && apt-get source -qq --download-only "$package" >"$log" 2>&1) || true
    local listed missing=()
    listed=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$work/download/$dsc" | awk 'NF == 3 {print $3}')
    for file in $listed; do
        [ -f "$work/download/$file" ] && continue
        case $file in
        *.asc) missing+=("$file") ;;
        *) cat "$log" >&2; echo "Could not fetch $file of $package" >&2; return 1 ;;
        esac
    done
    local copy=$work/download/unpack-$dsc
    cp "$work/download/$dsc" "$copy"
    for file in "${missing[@]}"; do
        sed -i "/ $(printf '%s' "$file" | sed 's/[.+]/\\&/g')\$/d" "$copy"
    done
    (cd "$work/download" && dpkg-source -x "$copy" "$dir" >/dev/null 2>"$work/dpkg-source.log") || {
        cat "$work/dpkg-source.log" >&2
        return 1
    }
}

build_mpg123() {
    (cd "$1" && ./configure -q --host=$host --prefix="$prefix" CC=$host-gcc-posix \
        "${mpg123_options[@]}" && make -s -j"$jobs" && make -s install) >"$work/mpg123.log" 2>&1
}

build_taglib() {
    cmake -S "$1" -B "$work/taglib-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
        "${taglib_options[@]}" && cmake --build "$work/taglib-build" -j "$jobs" &&
        cmake --install "$work/taglib-build" --strip
} >"$work/taglib.log" 2>&1

# SQLite's own tools (with tclsh) make the amalgamation on this machine; the cross compiler then
# builds it as one DLL.
build_sqlite3() {
    mkdir -p "$work/sqlite3-build" && (cd "$work/sqlite3-build" && "$1/configure" -q &&
        make -s sqlite3.c) &&
        "$host-gcc-posix" -shared -o "$prefix/bin/libsqlite3-0.dll" \
            -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a" -s $sqlite3_cflags \
            "$work/sqlite3-build/sqlite3.c" &&
        cp "$work/sqlite3-build/sqlite3.h" "$work/sqlite3-build/sqlite3ext.h" "$prefix/include/" &&
        version=$(cat "$1/VERSION") &&
        printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
            'Name: SQLite' 'Description: SQL database engine' "Version: $version" \
            'Libs: -L${libdir} -lsqlite3' 'Cflags: -I${includedir}' \
            >"$prefix/lib/pkgconfig/sqlite3.pc"
} >"$work/sqlite3.log" 2>&1

build_qt() {
    cmake -S "$1" -B "$work/qt-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
        "${qt_options[@]}" && cmake --build "$work/qt-build" -j "$jobs" &&
        cmake --install "$work/qt-build" --strip
} >"$work/qt.log" 2>&1

# A step that fails shows the end of its log.
step() {  # step NAME FUNCTION SOURCE
    say "Building $1"
    "$2" "$3" || {
        grep -m5 -B2 -A12 -E 'error|Error|ERROR' "$work/${2#build_}.log" >&2 ||
            tail -40 "$work/${2#build_}.log" >&2
        echo "Building $1 failed; the whole log: $work/${2#build_}.log" >&2
        exit 1
    }
}

apt_setup
mapfile -t dscs < <(source_dscs)
[ ${#dscs[@]} -eq ${#sources[@]} ] || { echo "apt names no source for one of: ${sources[*]}" >&2; exit 1; }
key=$(cache_key "${dscs[@]}")
prefix=$cache/$key
if [ -f "$prefix/korvalen-libraries.txt" ]; then
    say "Windows libraries from the cache: $prefix"
    echo "$prefix"
    exit 0
fi

say "Cross-building Qt, mpg123, TagLib and SQLite for Windows into $prefix ($jobs jobs)"
work=$cache/$key.work
rm -rf "$work" "$prefix"
mkdir -p "$work/download" "$prefix"/{bin,lib/pkgconfig,include}
cp "$here/mingw-w64.cmake" "$prefix/mingw-w64.cmake"
for index in "${!sources[@]}"; do
    package=${sources[$index]}
    say "Fetching and unpacking the source of $package (${dscs[$index]%.dsc})"
    fetch_and_unpack "$package" "${dscs[$index]}" "$work/$package"
done
step mpg123 build_mpg123 "$work/mpg123"
step TagLib build_taglib "$work/taglib"
step SQLite build_sqlite3 "$work/sqlite3"
step "Qt (the longest step)" build_qt "$work/qt6-base"
printf '%s\n' "${dscs[@]}" >"$prefix/korvalen-libraries.txt"
rm -rf "$work"
echo "$prefix"
