#!/usr/bin/env bash
# Checks that includes never run upward through the source folders (see README, "Source
# layout"). Layers from the bottom: files, platform, lang, the windows (search, playlist,
# about: none includes another), app. The shared headers of app (ProgramState.h, Guard.h,
# MdiChildForm.h) may be included by any window; they include no window themselves.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A level=([files]=0 [platform]=1 [lang]=2 [search]=3 [playlist]=3 [about]=3 [app]=4)
shared='app/(ProgramState|Guard|MdiChildForm)\.h'
faults=0
for folder in "${!level[@]}"; do
    while IFS=: read -r file header; do
        target=${header%%/*}
        [ -n "${level[$target]:-}" ] || continue
        [ "$target" = "$folder" ] && continue
        if [[ $header =~ ^$shared$ ]] && [ "$folder" != files ] && [ "$folder" != platform ]; then
            continue
        fi
        if [ "${level[$target]}" -ge "${level[$folder]}" ]; then
            echo "$file includes $header from a layer at or above its own"
            faults=1
        fi
    done < <(grep -rHoE '^#include "[a-z]+/[A-Za-z]+\.h"' "$folder" | sed 's/#include "\(.*\)"/\1/')
done
# The shared headers of app name the windows by forward declaration only.
if grep -HE '^#include "(search|playlist|about|lang)/' app/ProgramState.h app/Guard.h \
    app/MdiChildForm.h; then
    faults=1
fi
[ $faults -eq 0 ] && echo "Includes follow the layers"
exit $faults
