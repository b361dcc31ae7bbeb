#!/usr/bin/env python3
"""Fails (exit 1) when a benchmark's output holds a figure no run can give: a time, size or
ratio below zero, NaN or infinity, a Google Benchmark entry with an error or a negative time,
or a line a benchmark marked IMPOSSIBLE after checking its own figures (such as a walk faster
than the bare loop it is compared with).

    bench/check_figures.py OUTPUT.txt [OUTPUT.json]
"""
import json
import re
import sys

# A minus sign (ASCII or Unicode) before a figure with a unit of time, size, speed or ratio.
# Percentages may be below zero (a mean below the list's), so they are left alone.
NEGATIVE = re.compile(
    r"(?<![\w.\-])[-\u2212]\s?\d[\d,]*(?:\.\d+)?\s*(?:ms|s|µs|us|ns|MB|MiB|KiB|kB|GB|GiB|x|×|"
    r"files/s|MB/s)(?![\w])")
NOT_A_NUMBER = re.compile(r"(?<![\w])(?:-?nan|-?inf)(?![\w])", re.IGNORECASE)


def check_text(path):
    faults = []
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            if "IMPOSSIBLE" in line or NEGATIVE.search(line) or NOT_A_NUMBER.search(line):
                faults.append(f"{path}:{number}: {line.rstrip()}")
    return faults


def check_json(path):
    faults = []
    with open(path, encoding="utf-8") as data:
        report = json.load(data)
    for entry in report.get("benchmarks", []):
        name = entry.get("name", "?")
        if entry.get("error_occurred"):
            faults.append(f"{path}: {name}: {entry.get('error_message', 'error')}")
        for field in ("real_time", "cpu_time"):
            value = entry.get(field)
            if value is not None and not (value >= 0 and value != float("inf")):
                faults.append(f"{path}: {name}: {field} {value}")
    return faults


def main(paths):
    faults = []
    for path in paths:
        faults += check_json(path) if path.endswith(".json") else check_text(path)
    for fault in faults:
        print("impossible figure: " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
