#!/usr/bin/env python3
"""Fills the tables of bench/README.md from one run of bench/run.sh.

    bench/tables.py README.md RESULTS_DIR

Between <!-- bench-table: NAME --> and <!-- /bench-table --> go the Markdown tables NAME
printed (RESULTS_DIR/NAME.txt), or, for a Google Benchmark program, a table made from its
JSON report, under a line with the cores and the load average they were measured at
(RESULTS_DIR/NAME.machine); then the same from the run on two cores (RESULTS_DIR/two-cores),
when there was one. Between <!-- bench-run --> and <!-- /bench-run --> goes a line that names
the commit, the time, the machine and its load average before and after the run
(RESULTS_DIR/run.txt, written by ./dev bench). A table that the run did not give is left as it
was and named on stderr.
"""
import json
import os
import re
import sys

BLOCK = re.compile(r"(<!-- bench-table: (\S+) -->\n)(.*?)(<!-- /bench-table -->)", re.DOTALL)
RUN = re.compile(r"(<!-- bench-run -->\n)(.*?)(<!-- /bench-run -->)", re.DOTALL)


def tables_of_text(path):
    tables, current = [], []
    with open(path, encoding="utf-8", errors="replace") as text:
        for line in text:
            if line.startswith("|"):
                current.append(line.rstrip("\n"))
            elif current:
                tables.append(current)
                current = []
    if current:
        tables.append(current)
    return "\n\n".join("\n".join(table) for table in tables)


def figure(value):
    return f"{value:,.3g}" if value < 100 else f"{value:,.0f}"


def table_of_json(path):
    with open(path, encoding="utf-8") as data:
        report = json.load(data)
    rows = ["| benchmark | wall | CPU | iterations | items/s |", "|---|---|---|---|---|"]
    for entry in report.get("benchmarks", []):
        unit = entry.get("time_unit", "ns")
        items = entry.get("items_per_second")
        rows.append(
            f"| {entry['name']} | {figure(entry['real_time'])} {unit} | "
            f"{figure(entry['cpu_time'])} {unit} | {entry.get('iterations', '')} | "
            f"{figure(items) if items else ''} |")
    return "\n".join(rows) if len(rows) > 2 else ""


def table_for(results, name):
    json_path = os.path.join(results, name + ".json")
    text_path = os.path.join(results, name + ".txt")
    if os.path.exists(json_path) and os.path.getsize(json_path) > 0:
        table = table_of_json(json_path)
        if table:
            return table
    if os.path.exists(text_path):
        return tables_of_text(text_path)
    return ""


def machine_line(results, name, what):
    path = os.path.join(results, name + ".machine")
    if not os.path.exists(path):
        return ""
    with open(path, encoding="utf-8") as machine:
        return f"{what} {machine.read().strip()}.\n\n"


def tables_for(results, name):
    table = table_for(results, name)
    if not table:
        return ""
    text = machine_line(results, name, "Measured on") + table + "\n"
    two_cores = os.path.join(results, "two-cores")
    table = table_for(two_cores, name)
    if table:
        text += "\n" + machine_line(two_cores, name, "The same kept to two cores (taskset):")
        text += table + "\n"
    return text


def main(readme, results):
    with open(readme, encoding="utf-8") as text:
        content = text.read()
    missing = []

    def fill(match):
        tables = tables_for(results, match.group(2))
        if not tables:
            missing.append(match.group(2))
            return match.group(0)
        return match.group(1) + tables + match.group(4)

    content = BLOCK.sub(fill, content)
    run_path = os.path.join(results, "run.txt")
    if os.path.exists(run_path):
        with open(run_path, encoding="utf-8") as run:
            line = run.read().strip()
        content = RUN.sub(lambda match: match.group(1) + line + "\n" + match.group(3), content)
    with open(readme, "w", encoding="utf-8") as text:
        text.write(content)
    for name in missing:
        print(f"bench/tables.py: no figures from {name}; its table is left as it was",
              file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
