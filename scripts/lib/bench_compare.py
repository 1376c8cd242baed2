#!/usr/bin/env python3
"""Sets the headline figures of several benchmark runs side by side.

usage: bench_compare.py REPORT...

Each REPORT is what one `scripts/bench` printed (it keeps a copy in
out/bench/report.txt). For each headline figure (overlay cost and own
processor time; full, typical and empty; on each Direct3D) it prints every
run's median, their mean and the farthest run's distance from it, and says
whether every run lies within 15 % of the mean or within 1.5 us of it. Runs
of one build that agree so are the same answer; to compare two builds, run
each back to back and read a difference inside that spread as none.
Exits 1 when a figure disagrees, 2 when a report has no headline figures.
"""
import re
import sys

TITLES = ("overlay cost", "own processor time")
AGREE_SHARE, AGREE_US = 0.15, 1.5


def headlines(path):
    """{(title, driver, overlay): us} from one report's closing lines."""
    figures = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            for title in TITLES:
                if not line.startswith(title + ": "):
                    continue
                for part in line[len(title) + 2:].split("; "):
                    driver = re.search(r" on (.*?)\s*$", part)
                    for overlay, us in re.findall(r"(full|typical|empty) ([0-9.]+) us", part):
                        figures[(title, driver.group(1) if driver else "?", overlay)] = float(us)
    return figures


def main(paths):
    if not paths:
        print(__doc__.strip())
        return 2
    runs = [headlines(p) for p in paths]
    for path, run in zip(paths, runs):
        if not run:
            print(f"bench compare: no headline figures in {path}")
            return 2
    keys = [k for k in runs[0] if all(k in r for r in runs)]
    disagree = 0
    print(f"{'figure':52} " + " ".join(f"{'run ' + str(i + 1):>8}" for i in range(len(runs)))
          + f" {'mean':>8} {'farthest':>16}")
    for key in keys:
        values = [r[key] for r in runs]
        mean = sum(values) / len(values)
        far = max(abs(v - mean) for v in values)
        ok = far <= max(AGREE_SHARE * mean, AGREE_US)
        disagree += not ok
        print(f"{key[0] + ', ' + key[2] + ', ' + key[1]:52} "
              + " ".join(f"{v:8.1f}" for v in values)
              + f" {mean:8.1f} {far:6.1f} us {100 * far / mean if mean else 0:4.0f} %"
              + ("" if ok else "  disagrees"))
    print(f"{len(keys) - disagree} of {len(keys)} figures agree: every run within "
          f"{100 * AGREE_SHARE:.0f} % of the mean, or {AGREE_US} us")
    return 1 if disagree else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
