#!/usr/bin/env python3
"""The benchmark's table: merges the rows that benchrun.exe wrote, one file per
scale and round (scale<S>-round<R>.json), prints them and writes them as JSON.

A row measured in several rounds gives the median of its times, baselines and
ratios, each taken alone (the ratio is the median of the rounds' ratios, not the median
time over the median baseline); a largest gap between messages and a largest tick give the largest of
any round, since one round in which the window did not answer is what counts.
Such a row also keeps what each round gave ("round_ratios", "round_times_ms").

    bench_table.py OUT.json FILE...
"""
import json
import re
import statistics
import sys


def present(values):
    return [v for v in values if v is not None]


def median(values):
    values = present(values)
    return statistics.median(values) if values else None


def largest(values):
    values = present(values)
    return max(values) if values else None


def merge(rounds_of_row):
    """One row from the same row of each round."""
    if len(rounds_of_row) == 1:
        return dict(rounds_of_row[0])
    first = rounds_of_row[0]
    gap = "largest gap" in first["step"]
    row = dict(first)
    row["time_ms"] = (largest if gap else median)([r["time_ms"] for r in rounds_of_row])
    row["baseline_ms"] = median([r["baseline_ms"] for r in rounds_of_row])
    row["ratio"] = median([r["ratio"] for r in rounds_of_row])
    row["largest_tick_ms"] = largest([r["largest_tick_ms"] for r in rounds_of_row])
    row["rounds"] = len(rounds_of_row)
    row["round_ratios"] = [r["ratio"] for r in rounds_of_row]
    row["round_times_ms"] = [r["time_ms"] for r in rounds_of_row]
    return row


def merged_rows(files):
    """The rows of all files, one per scale and step, in the order of their scale
    and, within it, of the first round that gave them."""
    by_key = {}
    order = []
    named = []
    for name in files:
        found = re.search(r"scale(\d+)-round(\d+)\.json$", name)
        if not found:
            raise SystemExit("bench_table: not a round's file: " + name)
        named.append((int(found.group(1)), int(found.group(2)), name))
    for _, _, name in sorted(named):
        with open(name) as f:
            for r in json.load(f):
                key = (r["scale"], r["step"])
                if key not in by_key:
                    by_key[key] = []
                    order.append(key)
                by_key[key].append(r)
    rows = [merge(by_key[key]) for key in order]
    rows.sort(key=lambda r: r["scale"])
    return rows


def number(value, form="%.1f"):
    return "-" if value is None else form % value


def ratio_range(row):
    ratios = present(row.get("round_ratios", []))
    return "%.2f-%.2f" % (min(ratios), max(ratios)) if ratios else "-"


def main(argv):
    if len(argv) < 3:
        raise SystemExit("usage: bench_table.py OUT.json FILE...")
    out, files = argv[1], argv[2:]
    rows = merged_rows(files)
    several = any("rounds" in r for r in rows)
    head = "%-34s %5s %11s %11s %7s %12s" % ("step", "scale", "time ms", "baseline ms", "ratio", "largest tick")
    print(head + (" %11s" % "ratio range" if several else ""))
    for r in rows:
        line = "%-34s %5d %11s %11s %7s %12s" % (r["step"], r["scale"], number(r["time_ms"]),
                                                 number(r["baseline_ms"]), number(r["ratio"], "%.2f"),
                                                 number(r["largest_tick_ms"]))
        print(line + (" %11s" % ratio_range(r) if several else ""))
    with open(out, "w") as f:
        json.dump(rows, f, indent=1)
    print("JSON: " + out)


if __name__ == "__main__":
    main(sys.argv)
