#!/usr/bin/env python3
"""Summarises the benchmark's figures files.

usage: bench_report.py FOLDER ROUNDS

FOLDER/x64 holds figures-<config>-<round>.txt from the 64-bit stand-in game
(timed) and, when the atlas benchmark ran, atlas.txt; FOLDER/x86 holds
figures-<config>-1.txt from the 32-bit build, whose counts only are reported.
Exits 1 when a 64-bit run left no figures: then the benchmark could not
measure. A high figure never fails it. The last line is the summary:
"overlay cost: full F us, typical T us, empty E us per frame; typical frame ratio R".
"""
import re
import statistics
import sys

CONFIGS = [("none", "without the library"), ("empty", "empty overlay"),
           ("typical", "typical overlay"), ("full", "full overlay")]
WARM_UP_FRAMES = 5  # device warm-up, and the frames the scenario's keys arrive on
COUNTS = [("draws", "draws"), ("captures", "captures"), ("applies", "applies"),
          ("discardLocks", "discard"), ("noOverwriteLocks", "no-overwrite"),
          ("plainLocks", "plain"), ("allocations", "allocations")]
TARGET_US = {"full": 400, "typical": 150, "empty": 15}
TARGET_RATIO = 1.10
TARGET_MIB = 8
MIB = 1 << 20


def read_figures(path):
    values = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            if name:
                values[name] = [float(v) for v in value.split(",") if v]
    return values


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def percentile(xs, p):
    s = sorted(xs)
    if not s:
        return float("nan")
    k = (len(s) - 1) * p
    lo, hi = int(k), min(int(k) + 1, len(s) - 1)
    return s[lo] + (s[hi] - s[lo]) * (k - lo)


def read_runs(folder, rounds):
    runs, missing = {}, []
    for config, _ in CONFIGS:
        for r in range(1, rounds + 1):
            path = f"{folder}/figures-{config}-{r}.txt"
            try:
                figures = read_figures(path)
            except OSError:
                missing.append(path)
                continue
            if len(figures.get("frameUs", [])) <= WARM_UP_FRAMES:
                missing.append(path)
                continue
            runs.setdefault(config, []).append((r, figures))
    return runs, missing


def frames(runs, config, name):
    out = []
    for _, f in runs.get(config, []):
        out += f.get(name, [])[WARM_UP_FRAMES:]
    return out


def single(runs, config, name):
    return [f[name][0] for _, f in runs.get(config, []) if name in f]


def count_cell(runs, config, name):
    xs = frames(runs, config, "endScene_" + name)
    if not xs:
        return "-"
    low, high = min(xs), max(xs)
    return f"{median(xs):.0f}" + ("" if low == high else f" ({low:.0f}..{high:.0f})")


def print_counts(runs, title):
    print(title)
    print(f"  {'configuration':18}" + "".join(f" {label:>14}" for _, label in COUNTS))
    for config, label in CONFIGS:
        if config in runs:
            print(f"  {label:18}" + "".join(f" {count_cell(runs, config, name):>14}"
                                              for name, _ in COUNTS))


def main():
    folder, rounds = sys.argv[1], int(sys.argv[2])
    runs, missing = read_runs(f"{folder}/x64", rounds)
    if missing:
        print("kez bench: could not measure; no figures in " + ", ".join(missing))
        return 1

    per_run = len(runs["none"][0][1]["frameUs"])
    print(f"64-bit build, 800 x 600: {per_run} frames per run, the first {WARM_UP_FRAMES} left "
          f"out; {rounds} rounds, the configurations alternated in each.")
    print("Frame: from the game's own work to the end of Present. EndScene: the game thread's "
          "time inside EndScene, where the library draws.")
    print(f"  {'configuration':22} {'frame median':>13} {'p10..p90':>17}"
          f" {'EndScene median':>16} {'p90':>10}")
    end_scene, frame = {}, {}
    for config, label in CONFIGS:
        ft = frames(runs, config, "frameUs")
        es = frames(runs, config, "endSceneUs")
        end_scene[config], frame[config] = es, ft
        print(f"  {label:22} {median(ft) / 1000:10.3f} ms {percentile(ft, .1) / 1000:7.3f}.."
              f"{percentile(ft, .9) / 1000:.3f} ms {median(es):13.1f} us {percentile(es, .9):7.1f} us")

    print("Overlay cost: EndScene with the library minus EndScene without, in us per frame.")
    cost = {}
    for config in ("full", "typical", "empty"):
        base = end_scene["none"]
        cost[config] = median(end_scene[config]) - median(base)
        p90 = percentile(end_scene[config], .9) - percentile(base, .9)
        print(f"  {config:8} median {cost[config]:8.1f}   p90 {p90:8.1f}   "
              f"(target: median at most {TARGET_US[config]})")

    print_counts(runs, "Calls per frame inside EndScene, 64-bit: median (range); locks of "
                       "vertex buffers by kind; allocations are the library's own heap "
                       "allocations (target: at most 1 capture, no discard but at a ring's "
                       "wrap, no allocation)")
    x86, x86_missing = read_runs(f"{folder}/x86", 1)
    if x86:
        print_counts(x86, "The same counts from the 32-bit build (run under Wine, counts only):")
    else:
        print("The 32-bit build's counts: not measured")

    base_peak = median(single(runs, "none", "peakPrivateBytes"))
    print(f"Memory: peak private bytes added by the library (target at most {TARGET_MIB} MiB), "
          f"and growth from frame {WARM_UP_FRAMES} to the last (target none):")
    for config in ("empty", "typical", "full"):
        added = (median(single(runs, config, "peakPrivateBytes")) - base_peak) / MIB
        growth = [f["privateBytes"][0] - f["warmPrivateBytes"][0] for _, f in runs[config]
                  if "privateBytes" in f and "warmPrivateBytes" in f]
        print(f"  {config:8} added {added:6.2f} MiB   growth "
              + " ".join(f"{g / 1024:.0f}" for g in growth) + " KiB per run")
    base_create = median(single(runs, "none", "createDeviceUs"))
    added_create = (median(single(runs, "empty", "createDeviceUs")) - base_create) / 1000
    print(f"CreateDevice time added by the library (glyph atlas, device resources, hooks): "
          f"{added_create:.1f} ms")
    try:
        with open(f"{folder}/x64/atlas.txt", encoding="latin-1") as f:
            m = re.search(r"BuildGlyphAtlas.*?median ([0-9.]+) ms over (\d+) runs", f.read())
        if m:
            print(f"Glyph atlas build: median {m.group(1)} ms over {m.group(2)} builds (target 100)")
        else:
            print("Glyph atlas build: not measured (no figure in atlas.txt)")
    except OSError:
        print("Glyph atlas build: not measured")

    driver = {c: (single(runs, c, "driverRasteriserUs"), single(runs, c, "driverCommandUs"))
              for c, _ in CONFIGS}
    if all(driver[c][0] and driver[c][1] for c, _ in CONFIGS):
        print("Driver threads' CPU time per frame after warm-up (Linux's /proc), median of the "
              "runs: llvmpipe's rasteriser threads draw the pixels; Wine's Direct3D command "
              "thread turns the calls into OpenGL. Added: with minus without.")
        base_raster, base_command = median(driver["none"][0]), median(driver["none"][1])
        for config, label in CONFIGS:
            raster, command = median(driver[config][0]), median(driver[config][1])
            added = "" if config == "none" else (f"   added {raster - base_raster:7.0f} + "
                                                 f"{command - base_command:5.0f} us")
            print(f"  {label:22} rasteriser {raster:7.0f} us   command thread {command:6.0f} us"
                  + added)
    else:
        print("Driver threads' CPU time: not measured (/proc not readable)")

    def round_ratio(config):
        base = {r: median(f["frameUs"][WARM_UP_FRAMES:]) for r, f in runs["none"]}
        return [median(f["frameUs"][WARM_UP_FRAMES:]) / base[r] for r, f in runs[config]]

    for config in ("empty", "typical", "full"):
        print(f"Frame ratio {config}/none per round: "
              + " ".join(f"{x:.3f}" for x in round_ratio(config)))
    ratio = median(frame["typical"]) / median(frame["none"])
    print(f"overlay cost: full {cost['full']:.1f} us, typical {cost['typical']:.1f} us, "
          f"empty {cost['empty']:.1f} us per frame; typical frame ratio {ratio:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
