#!/usr/bin/env python3
"""Summarises the benchmark's figures files: one line per figure and configuration.

usage: bench_report.py FOLDER ROUNDS

FOLDER holds figures-<config>-<round>.txt from the stand-in game and, when the
atlas benchmark ran, atlas.txt. Exits 1 when a run left no figures: then the
benchmark could not measure. A high figure never fails it.
"""
import re
import statistics
import sys

CONFIGS = [("none", "1 without the library"), ("empty", "2 library, empty overlay"),
           ("full", "3 library, full overlay")]
WARM_UP_FRAMES = 5  # device warm-up, and the frame the full run's keys arrive on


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


def main():
    folder, rounds = sys.argv[1], int(sys.argv[2])
    runs = {}
    missing = []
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
    if missing:
        print("kez bench: could not measure; no figures in " + ", ".join(missing))
        return 1

    def frames(config, name):
        out = []
        for _, f in runs[config]:
            out += f[name][WARM_UP_FRAMES:]
        return out

    def single(config, name):
        return [f[name][0] for _, f in runs[config] if name in f]

    def per_round_ratio(config):
        base = {r: median(f["frameUs"][WARM_UP_FRAMES:]) for r, f in runs["none"]}
        return [median(f["frameUs"][WARM_UP_FRAMES:]) / base[r] for r, f in runs[config]]

    print(f"Frames per run: {len(runs['none'][0][1]['frameUs'])}, the first "
          f"{WARM_UP_FRAMES} left out; {rounds} rounds, configurations alternated.")
    print(f"{'configuration':28} {'frame median':>13} {'p10..p90':>19} {'EndScene':>10} "
          f"{'draws':>6} {'in End':>6} {'blocks':>6} {'in End':>6} {'peak private':>13}")
    end_scene = {}
    for config, label in CONFIGS:
        ft = [v / 1000 for v in frames(config, "frameUs")]
        es = [v / 1000 for v in frames(config, "endSceneUs")]
        end_scene[config] = median(es)
        peak = median(single(config, "peakPrivateBytes")) / (1 << 20)
        print(f"{label:28} {median(ft):10.2f} ms {percentile(ft, .1):8.2f}..{percentile(ft, .9):6.2f} ms"
              f" {median(es):7.2f} ms {median(frames(config, 'draws')):6.0f}"
              f" {median(frames(config, 'endSceneDraws')):6.0f}"
              f" {median(frames(config, 'stateBlocks')):6.0f}"
              f" {median(frames(config, 'endSceneStateBlocks')):6.0f} {peak:9.1f} MiB")
    print("Run medians per round (ms): " + "; ".join(
        f"{config} " + " ".join(f"{median(f['frameUs'][WARM_UP_FRAMES:]) / 1000:.2f}"
                                for _, f in runs[config]) for config, _ in CONFIGS))
    for config in ("empty", "full"):
        print(f"Overlay time inside EndScene, {config}: "
              f"{end_scene[config] - end_scene['none']:.2f} ms per frame "
              f"(EndScene with the library minus EndScene without)")
    base_peak = median(single("none", "peakPrivateBytes"))
    for config in ("empty", "full"):
        added = (median(single(config, "peakPrivateBytes")) - base_peak) / (1 << 20)
        print(f"Peak private memory added by the library, {config}: {added:.1f} MiB (target 8)")
    base_create = median(single("none", "createDeviceUs"))
    added_create = (median(single("empty", "createDeviceUs")) - base_create) / 1000
    print(f"CreateDevice time added by the library (glyph atlas, device resources, hooks): "
          f"{added_create:.1f} ms")
    try:
        with open(f"{folder}/atlas.txt", encoding="latin-1") as f:
            m = re.search(r"BuildGlyphAtlas.*?median ([0-9.]+) ms over (\d+) runs", f.read())
        if m:
            print(f"Glyph atlas build: median {m.group(1)} ms over {m.group(2)} builds (target 100)")
        else:
            print("Glyph atlas build: not measured (no figure in atlas.txt)")
    except OSError:
        print("Glyph atlas build: not measured")
    r2 = per_round_ratio("empty")
    r3 = per_round_ratio("full")
    print(f"Ratio 2/1 (empty overlay): {median(r2):.3f}, per round "
          + " ".join(f"{x:.3f}" for x in r2) + " (target 1.02)")
    print(f"Ratio 3/1 (full overlay) per round: " + " ".join(f"{x:.3f}" for x in r3))
    print(f"Full overlay costs {median(r3):.3f} x the frame time without the library "
          f"(ratio 3/1, target 1.10)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
