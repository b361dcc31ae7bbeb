#!/usr/bin/env bash
# Runs a Qt Test program under Wine and shows its report: Qt Test writes it only to a file there.
#   windows/run-qtest.sh PROGRAM [ARGUMENTS...]
set -uo pipefail
program=$1
shift
report=$(mktemp --suffix=.txt)
trap 'rm -f "$report"' EXIT
status=0
"${WINE:-/usr/lib/wine/wine64}" "$program" -o "Z:${report//\//\\},txt" "$@" || status=$?
cat "$report"
exit $status
