#!/usr/bin/env bash
# Checks that includes never run upward through the source folders (see README, "Source
# layout"). Each folder has a level; a file may include headers of its own folder and of
# folders of a lower level only. Folders of one level never include one another, so the
# windows (lang, search, playlist, about) reach each other only through the roof. The core
# (levels below platform) is plain C++: no Qt header anywhere in it, nor in korvalen-cli.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A level=(
    [files]=0 [tracklist]=1 [tracks]=1 [scan]=2 [formats]=2 [index]=3 [draw]=4 [settings]=5
    [cli]=6 [platform]=6 [ui]=7 [lang]=8 [search]=8 [playlist]=8 [about]=8 [app]=9)
core_top=5
faults=0
for folder in "${!level[@]}"; do
    [ -d "$folder" ] || continue
    while IFS=: read -r file header; do
        target=${header%%/*}
        [ -n "${level[$target]:-}" ] || continue
        [ "$target" = "$folder" ] && continue
        if [ "${level[$target]}" -ge "${level[$folder]}" ]; then
            echo "$file includes $header from a layer at or above its own"
            faults=1
        fi
    done < <(grep -rHoE '^#include "[a-z]+/[A-Za-z]+\.h"' "$folder" | sed 's/#include "\(.*\)"/\1/')
    if [ "${level[$folder]}" -le $core_top ] || [ "$folder" = cli ]; then
        if grep -rHnE '^#include <Q' "$folder"; then
            echo "  (the core and korvalen-cli are plain C++: no Qt)"
            faults=1
        fi
    fi
done
# The desktop layer's plain C++ parts, built into the core, use only the core.
for file in platform/MountTable.cpp platform/MountTable.h platform/WebAddress.cpp \
    platform/WebAddress.h; do
    if grep -HnE '^#include (<Q|"(platform|ui|lang|search|playlist|about|app)/)' "$file" |
        grep -v "\"platform/$(basename "${file%.*}").h\""; then
        faults=1
    fi
done
[ $faults -eq 0 ] && echo "Includes follow the layers"
exit $faults
