#!/usr/bin/env python3
"""Summarises the benchmark's figures files.

usage: bench_report.py FOLDER ROUNDS DRIVER...

FOLDER/x64-<driver> holds, for each Direct3D measured (wine8: Wine 8's own,
dxvk: DXVK's), figures-<run>-<round>.txt from the 64-bit stand-in game. <run>
is none or none-hardware (the game without the library), <build>-<config>
and <build>-<config>-hardware (build: new or baseline; config: empty,
typical, full or steady; -hardware: the game's device processing vertices
in hardware), counted-<build>-<config>[-hardware] (round 1 only: every device
call counted by kind, not timed) and probed-<config> (the bench build of the
library: the breakdown). FOLDER/x86-wine8 holds the 32-bit build's
figures-new-<config>-1.txt, whose counts and memory only are reported;
FOLDER/builds.txt names the builds and gives the machine's load.

Exits 1 when a timed 64-bit run left no figures: the benchmark could not
measure. A high figure never fails it. With a baseline the last two lines are
"new / baseline p95: full R (lo..hi), typical R (lo..hi), empty R (lo..hi) on
Wine's Direct3D; full ... on DXVK" and "new / baseline: ..." (the medians);
without one "own processor time: full F us (lo..hi), ... per frame on Wine's
Direct3D; ..." and "overlay cost: ..." alike. Every (lo..hi) is the range of
the figure's rounds.
"""
import os
import re
import statistics
import sys

DRIVERS = {"wine8": "Wine 8", "wine10": "Wine 10", "dxvk": "DXVK"}
WHERE = {"wine8": "on Wine's Direct3D", "wine10": "on Wine 10's Direct3D", "dxvk": "on DXVK"}
OVERLAYS = ("full", "typical", "empty")
CONFIGS = ("empty", "typical", "full", "steady")
MODES = (("", "software"), ("-hardware", "hardware"))
WARM_UP_FRAMES = 5  # device warm-up, and the frames the scenario's keys arrive on
# Per frame inside EndScene, from the timed runs (endScene_<name>).
COUNTS = [("draws", "draws"), ("captures", "captures"), ("applies", "applies"),
          ("discardLocks", "discard"), ("noOverwriteLocks", "no-overwr"),
          ("plainLocks", "plain"), ("indexLocks", "index"), ("textureLocks", "texture"),
          ("uploadBytes", "vertex B"), ("indexBytes", "index B"), ("allocations", "allocs")]
# The bench library's phases (probeUs_<name>), in the order shown; every other probe is Direct3D's.
PHASES = [("overlay", "reading the link block, laying out"),
          ("nameTags", "name tags: players, text, projection"),
          ("measure", "measuring and wrapping"),
          ("corners", "reading texts, building corners"),
          ("frame", "frame: batches, vertices, state"),
          ("sceneTarget", "is the scene's target the back buffer"),
          ("outside", "outside every probe")]
KIB, MIB = 1 << 10, 1 << 20


def read_figures(path):
    values = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            try:
                values[name] = [float(v) for v in value.split(",") if v]
            except ValueError:
                values[name] = value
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


def spread(values, digits=1):
    values = [v for v in values if v == v]
    return f"({min(values):.{digits}f}..{max(values):.{digits}f})" if values else ""


class Lane:
    """One Direct3D's runs: {run: [(round, figures)]}."""

    def __init__(self, folder, driver, rounds):
        self.driver, self.name, self.runs = driver, DRIVERS.get(driver, driver), {}
        self.folder = folder
        pattern = re.compile(r"figures-(.+)-(\d+)\.txt$")
        for entry in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            m = pattern.match(entry)
            if m and int(m.group(2)) <= rounds:
                f = read_figures(f"{folder}/{entry}")
                if len(f.get("frameUs", [])) > WARM_UP_FRAMES:
                    self.runs.setdefault(m.group(1), []).append((int(m.group(2)), f))
        for runs in self.runs.values():
            runs.sort(key=lambda x: x[0])

    def frames(self, run, name, pick=None):
        """`name` over every round's measured frames of `run` (or those `pick` gives)."""
        out = []
        for _, f in self.runs.get(run, []):
            out += picked(f, name, pick)
        return out

    def single(self, run, name):
        return [f[name][0] for _, f in self.runs.get(run, []) if f.get(name)]


def picked(f, name, pick=None):
    xs = f.get(name, [])
    if pick is None:
        return xs[WARM_UP_FRAMES:]
    return [xs[i] for i in pick(f) if i < len(xs)]


def steady_frames(f, changed):
    """The steady run's frames that a change came before (changed), or none did."""
    start = int(f["steadyFrom"][0]) if f.get("steadyFrom") else len(f.get("change", []))
    return [i for i, c in enumerate(f.get("change", [])) if i >= start and bool(c) == changed]


def changed_frames(f):
    return steady_frames(f, True)


def unchanged_frames(f):
    return steady_frames(f, False)


def cost(lane, build, config, mode, stat, clock="endSceneUs"):
    """The overlay cost of one figure, in us: the statistic of EndScene's time
    with the library less the median without (on a device of the same vertex
    processing), over every round's frames, and round by round against the
    same round's. stat: "median"; "p95", over every measured frame, the chat
    box's opening and, for the typical overlay, the steady run's frames too;
    "changed" and "unchanged", the median of the steady run's frames a change
    came before, and of those none did."""
    base_runs = lane.runs.get("none" + mode, [])
    base_all = median(lane.frames("none" + mode, clock))
    base_round = {r: median(picked(f, clock)) for r, f in base_runs}
    sources = [(f"{build}-{config}{mode}", None)]
    if stat == "p95" and config == "typical":
        sources.append((f"{build}-steady{mode}", None))
    if stat in ("changed", "unchanged"):
        sources = [(f"{build}-steady{mode}",
                    changed_frames if stat == "changed" else unchanged_frames)]
    measure = (lambda xs: percentile(xs, .95)) if stat == "p95" else median
    pooled, by_round = [], {}
    for run, pick in sources:
        for r, f in lane.runs.get(run, []):
            xs = picked(f, clock, pick)
            pooled += xs
            by_round.setdefault(r, []).extend(xs)
    if not pooled:
        return None
    rounds = {r: measure(xs) - base_round[r] for r, xs in by_round.items() if r in base_round and xs}
    return measure(pooled) - base_all, rounds


def ratio(new, baseline):
    """new / baseline over every frame, and the range of the rounds' ratios."""
    if not new or not baseline:
        return None
    per_round = [new[1][r] / baseline[1][r] for r in new[1]
                 if r in baseline[1] and baseline[1][r] > 0]
    return (new[0] / baseline[0] if baseline[0] > 0 else float("nan")), per_round


def ratio_text(x):
    return f"{x[0]:.2f} {spread(x[1], 2)}" if x else "-"


def cost_text(x, width=26):
    return (f"{x[0]:7.1f} {spread(list(x[1].values())):>14}" if x else "-").rjust(width)


def print_costs(lanes, builds):
    print("Overlay cost, us per frame: the game thread's time inside EndScene with the library "
          "less the median without (wall clock, waits for the driver included; own: Linux's "
          "clock of the thread), over every round's measured frames, the range of the rounds "
          "in brackets. p95 over every measured frame (the chat box's opening in them; the "
          "typical's with the steady run's frames); changed, unchanged: the steady run's frames "
          "a change came before, and those none did:")
    for lane in lanes:
        for mode, mode_name in MODES:
            base = median(lane.frames("none" + mode, "endSceneUs"))
            columns = " " * 22 + "".join(f" {b + ' median':>26} {'p95':>26} {'own':>26}"
                                         for b in builds)
            label = f"  {lane.name}, {mode_name}, {base:.1f} us without "
            print(label + columns[len(label):])
            for config, stat in [(c, "median") for c in OVERLAYS] + [("steady", "changed"),
                                                                       ("steady", "unchanged")]:
                columns = (((stat, "endSceneUs"), None, (stat, "endSceneCpuUs"))
                           if config == "steady" else
                           (("median", "endSceneUs"), ("p95", "endSceneUs"),
                            ("median", "endSceneCpuUs")))
                row = f"    {config + (' ' + stat if config == 'steady' else ''):18}"
                for b in builds:
                    row += "".join(" " + (cost_text(cost(lane, b, config, mode, *col)) if col
                                          else "-".rjust(26)) for col in columns)
                print(row)


def ratios(lanes):
    """{(driver, mode, config, stat): ratio} of the new build over the baseline."""
    out = {}
    for lane in lanes:
        for mode, _ in MODES:
            for config in OVERLAYS:
                for stat, clock in (("median", "endSceneUs"), ("p95", "endSceneUs"),
                                    ("own", "endSceneCpuUs")):
                    s = "median" if stat == "own" else stat
                    out[(lane.driver, mode, config, stat)] = ratio(
                        cost(lane, "new", config, mode, s, clock),
                        cost(lane, "baseline", config, mode, s, clock))
            out[(lane.driver, mode, "typical", "changed")] = ratio(
                cost(lane, "new", "steady", mode, "changed"),
                cost(lane, "baseline", "steady", mode, "changed"))
    return out


def print_ratios(lanes, r):
    print("New / baseline, the overlay costs above set against each other (the range of the "
          "per-round ratios in brackets); changed: the steady run's changed frames:")
    print(f"  {'':30} {'median':>16} {'p95':>16} {'own median':>16} {'changed':>16}")
    for lane in lanes:
        for mode, mode_name in MODES:
            for config in OVERLAYS:
                cells = [ratio_text(r[(lane.driver, mode, config, s)])
                         for s in ("median", "p95", "own")]
                cells.append(ratio_text(r[(lane.driver, mode, config, "changed")])
                             if config == "typical" else "")
                print(f"  {lane.name + ', ' + mode_name + ', ' + config:30}"
                      + "".join(f" {c:>16}" for c in cells))


def print_steady(lanes, builds):
    print("Steady changes, a changed frame over an unchanged one of the same runs (the steady "
          "run's overlay costs above; the range of the per-round ratios in brackets):")
    print(f"  {'':30}" + "".join(f" {b:>16}" for b in builds))
    for lane in lanes:
        for mode, mode_name in MODES:
            cells = [ratio_text(ratio(cost(lane, b, "steady", mode, "changed"),
                                      cost(lane, b, "steady", mode, "unchanged")))
                     for b in builds]
            print(f"  {lane.name + ', ' + mode_name:30}" + "".join(f" {c:>16}" for c in cells))


def device_calls(f, pick=None):
    """Every device call per frame inside EndScene, from the probes' calls."""
    phases = {p for p, _ in PHASES}
    names = [k for k in f if k.startswith("probeCalls_") and k[len("probeCalls_"):] not in phases]
    frames = picked(f, "endSceneUs", pick)
    totals = [0.0] * len(frames)
    for name in names:
        for i, c in enumerate(picked(f, name, pick)):
            totals[i] += c
    return totals, {n[len("probeCalls_"):]: median(picked(f, n, pick)) for n in names}


def count_rows(lane, build, mode):
    """(label, calls, {count: median}) per configuration; the steady run's changed frames."""
    rows = []
    for config in CONFIGS:
        pick = changed_frames if config == "steady" else None
        run = f"{build}-{config}{mode}"
        if run not in lane.runs:
            continue
        counted = lane.runs.get(f"counted-{run}", [])
        calls = median(device_calls(counted[0][1], pick)[0]) if counted else float("nan")
        cells = {n: median(lane.frames(run, n if n == "allocations" else "endScene_" + n, pick))
                 for n, _ in COUNTS}
        rows.append((config + (" changed" if pick else ""), calls, cells))
    return rows


def print_counts(lanes, builds, x86):
    print("Counts per frame inside EndScene, medians over the measured frames (steady: its "
          "changed frames), which hold on any GPU: Direct3D calls of every kind (from the "
          "counted runs), draws, state block captures and applies, locks (vertex buffers by "
          "kind, index buffers, textures), vertex and index bytes handed over (vertex "
          "bytes: buffer locks, draws from memory, vertex shader constants), the library's "
          "heap allocations over the whole frame:")
    header = f"    {'':24} {'calls':>6}" + "".join(f" {label:>9}" for _, label in COUNTS)

    def table(lane, builds_, mode):
        """One row per build and configuration; one for both where the builds agree."""
        cells = {b: [(label, f"{'-' if calls != calls else f'{calls:.0f}':>6}"
                      + "".join(f" {c[n]:9.0f}" for n, _ in COUNTS))
                     for label, calls, c in count_rows(lane, b, mode)] for b in builds_}
        if len(builds_) > 1 and all(cells[b] == cells[builds_[0]] for b in builds_):
            return [f"    {'both ' + label:24} {text}" for label, text in cells[builds_[0]]]
        return [f"    {b + ' ' + label:24} {text}" for b in builds_ for label, text in cells[b]]
    first = {mode: table(lanes[0], builds, mode) for mode, _ in MODES}
    for lane in lanes:
        for mode, mode_name in MODES:
            rows = table(lane, builds, mode)
            if lane is not lanes[0] and rows == first[mode]:
                print(f"  {lane.name}, vertex processing in {mode_name}: the same as on "
                      f"{lanes[0].name}")
                continue
            print(f"  {lane.name}, vertex processing in {mode_name}")
            print(header)
            print("\n".join(rows))
    if x86.runs:
        rows = table(x86, ["new"], "")
        own = [r for r in table(lanes[0], ["new"], "") if not r.lstrip().startswith("new steady")]
        if [r[35:] for r in rows] == [r[35:] for r in own]:
            print("  the 32-bit build on Wine 8, vertex processing in software: the same as the "
                  "64-bit build (its calls not counted)")
        else:
            print("  the 32-bit build on Wine 8, vertex processing in software")
            print(header)
            print("\n".join(rows))
    # The calls by kind, from the first Direct3D's counted runs.
    lane = lanes[0]
    software = {}
    for mode, mode_name in MODES:
        columns = [(b, c) for c in CONFIGS for b in builds
                   if lane.runs.get(f"counted-{b}-{c}{mode}")]
        if not columns:
            continue
        kinds = {}
        for b, c in columns:
            f = lane.runs[f"counted-{b}-{c}{mode}"][0][1]
            for name, n in device_calls(f, changed_frames if c == "steady" else None)[1].items():
                kinds.setdefault(name, {})[(b, c)] = n
        # One column for both builds wherever they call alike.
        if len(builds) > 1 and all(kinds[n].get((b, c), 0) == kinds[n].get((builds[0], c), 0)
                                   for n in kinds for b, c in columns):
            columns = [(b, c) for b, c in columns if b == builds[0]]
            heading = {col: "both " + col[1] for col in columns}
        else:
            heading = {(b, c): b[:4] + " " + c for b, c in columns}
        rows = {name: f"    {name:24}" + "".join(f" {kinds[name].get(col, 0):13.0f}"
                                                 for col in columns)
                for name in sorted(kinds) if any(kinds[name].get(col, 0) for col in columns)}
        if mode:
            rows = {n: r for n, r in rows.items() if software.get(n) != r}
        else:
            software = rows
        print(f"  Direct3D calls by kind per frame on {lane.name}, vertex processing in "
              f"{mode_name} (medians; steady: its changed frames"
              + ("; the kinds that differ from software's" if mode else "") + "):")
        print(f"    {'':24}" + "".join(f" {heading[col]:>13}" for col in columns))
        for row in rows.values():
            print(row)


def memory(lane, run):
    """The library's own memory at the run's end (medians of the rounds)."""
    def one(name):
        return median(lane.single(run, "end" + name))
    heap, peak = one("LibraryHeapBytes"), one("LibraryHeapPeakBytes")
    objects = one("LibraryTextureBytes") + one("LibraryVertexBufferBytes")
    static = one("LibraryStaticBytes")
    warm = median(lane.single(run, "warmLibraryHeapBytes")) + median(
        lane.single(run, "warmLibraryTextureBytes")) + median(
        lane.single(run, "warmLibraryVertexBufferBytes"))
    return {"heap": heap, "peak": peak, "objects": objects, "static": static,
            "image": one("LibraryImageBytes"), "blocks": one("LibraryStateBlocks"),
            "growth": heap + objects - warm}


def print_memory(lanes, builds, x86):
    print("Memory: the library's whole own memory = its heap (allocated since load and live "
          "at the end) + the Direct3D objects it made (textures, vertex and index buffers, "
          "their bytes) + its static arrays (the image's writable sections: .data, .bss); "
          "beside it, its growth after warm-up, and its image's code and constants:")
    lines = {}
    for lane, build in [(lanes[0], b) for b in builds] + ([(x86, "new")] if x86.runs else []):
        arch = "32-bit" if lane is x86 else "64-bit"
        for config in ("empty", "typical", "full"):
            run = f"{build}-{config}"
            if run not in lane.runs:
                continue
            m = memory(lane, run)
            total = m["heap"] + m["objects"] + m["static"]
            text = (f"whole {total / MIB:5.2f} MiB = heap {m['heap'] / KIB:.0f} KiB (peak "
                    f"{m['peak'] / KIB:.0f}) + Direct3D objects {m['objects'] / KIB:.0f} KiB "
                    f"({m['blocks']:.0f} state blocks) + static arrays {m['static'] / KIB:.0f} "
                    f"KiB; growth after warm-up {m['growth'] / KIB:.0f} KiB; code and constants "
                    f"{m['image'] / MIB:.2f} MiB")
            lines.setdefault((arch, text), {}).setdefault(build, []).append(config)
    for (arch, text), by_build in lines.items():
        # The builds that agree in the same configurations share a line.
        label = " = ".join(by_build) + " " + ", ".join(next(iter(by_build.values())))
        print(f"  {arch} {label:30} {text}")
    for lane in lanes:
        base = median(lane.single("none", "createDeviceUs"))
        added = [f"{b} {(median(lane.single(f'{b}-empty', 'createDeviceUs')) - base) / 1000:.1f} ms"
                 for b in builds]
        try:
            with open(f"{lane.folder}/atlas.txt", encoding="latin-1") as f:
                m = re.search(r"BuildGlyphAtlas.*?median ([0-9.]+) ms over (\d+) runs", f.read())
            atlas = f"; this checkout's glyph atlas build {m.group(1)} ms" if m else ""
        except OSError:
            atlas = ""
        print(f"  {lane.name}: CreateDevice time the library adds (atlas, objects, hooks): "
              + ", ".join(added) + atlas)


def print_breakdown(lanes):
    """Where EndScene's time goes in the bench build's runs: each part's mean
    over the middle half of the frames (EndScene between its p25 and p75), so
    that the parts add up to those frames' EndScene."""
    if not any(l.runs.get("probed-typical") for l in lanes):
        return
    print("Breakdown, from the runs on the bench build of this checkout (its phases and the "
          "device's functions timed by probes, each part's own time): mean us per frame over "
          "the middle half of the frames, calls per frame in brackets:")
    phases = dict(PHASES)
    for config in CONFIGS:
        run = "probed-" + config
        names = sorted({k[len("probeUs_"):] for l in lanes for _, f in l.runs.get(run, [])
                        for k in f if k.startswith("probeUs_")},
                       key=lambda n: (n not in phases, list(phases).index(n) if n in phases else 0, n))
        print(f"  {config}: {'part':40}" + "".join(f" {l.name:>18}" for l in lanes))
        keep = {}
        for l in lanes:
            es = l.frames(run, "endSceneUs")
            lo, hi = percentile(es, .25), percentile(es, .75)
            keep[l.driver] = [i for i, e in enumerate(es) if lo <= e <= hi]

        def mean(l, name):
            xs = l.frames(run, "probeUs_" + name)
            picked_ = [xs[i] for i in keep[l.driver] if i < len(xs)]
            return statistics.fmean(picked_) if picked_ else None

        def cell(l, name):
            us = mean(l, name)
            if us is None:
                return "-"
            calls = "" if name in phases else f"({median(l.frames(run, 'probeCalls_' + name)):.0f}) "
            return f"{calls}{us:.1f}"
        for name in names:
            if name not in phases and not any(mean(l, name) and mean(l, name) >= 0.05
                                              for l in lanes):
                continue  # not called after the first frames
            label = ("library: " + phases[name]) if name in phases else "Direct3D: " + name
            print(f"    {label:48}" + "".join(f" {cell(l, name):>18}" for l in lanes))
        for label, of in (("library: every part", lambda n: n in phases),
                          ("Direct3D: every call", lambda n: n not in phases)):
            print(f"    {label:48}" + "".join(
                f" {sum(mean(l, n) or 0 for n in names if of(n)):18.1f}" for l in lanes))


def main():
    folder, rounds, drivers = sys.argv[1], int(sys.argv[2]), sys.argv[3:] or ["wine8"]
    lanes = [Lane(f"{folder}/x64-{d}", d, rounds) for d in drivers]
    x86 = Lane(f"{folder}/x86-wine8", "wine8", 1)
    builds = ["new"] + (["baseline"] if any(r.startswith("baseline-") for l in lanes
                                            for r in l.runs) else [])
    missing = [f"{l.folder}/figures-{run}-{r}.txt" for l in lanes
               for run in ["none", "none-hardware"] + [f"{b}-{c}{m}" for b in builds
                                                       for c in CONFIGS for m, _ in MODES]
               for r in range(1, rounds + 1) if r not in {x for x, _ in l.runs.get(run, [])}]
    if missing:
        print("kez bench: could not measure; no figures in " + ", ".join(missing))
        return 1
    info = {}
    try:
        with open(f"{folder}/builds.txt", encoding="utf-8") as f:
            info = dict(line.rstrip("\n").partition("=")[::2] for line in f if "=" in line)
    except OSError:
        pass
    per_run = len(lanes[0].runs["none"][0][1]["frameUs"])
    print("Builds: new " + info.get("new", "?")
          + ("; baseline " + info["baseline"] if "baseline" in info else "") + ".")
    print(f"Machine: {info.get('cores', '?')} cores; load average (1, 5, 15 min) "
          f"{info.get('loadBefore', '?')} before, {info.get('loadAfter', '?')} after.")
    print(f"64-bit build, 800 x 600: {per_run} frames a run (the steady run 25 + 5 times as "
          f"many), the first {WARM_UP_FRAMES} left out; {rounds} rounds, the runs alternated "
          f"in each" + (", and which build goes first" if len(builds) > 1 else "")
          + "; Direct3D: " + ", ".join(l.name for l in lanes) + ".")
    print_costs(lanes, builds)
    r = ratios(lanes) if len(builds) > 1 else None
    if r:
        print_ratios(lanes, r)
    print_steady(lanes, builds)
    print_counts(lanes, builds, x86)
    print_memory(lanes, builds, x86)
    print_breakdown(lanes)

    def line(lane, value):
        return ", ".join(f"{c} {value(lane, c)}" for c in OVERLAYS) + " " + WHERE.get(
            lane.driver, "on " + lane.name)
    if r:
        for title, stat in (("new / baseline p95", "p95"), ("new / baseline", "median")):
            print(title + ": " + "; ".join(
                line(l, lambda l, c: ratio_text(r[(l.driver, "", c, stat)])) for l in lanes))
        return 0
    for title, clock in (("own processor time", "endSceneCpuUs"), ("overlay cost", "endSceneUs")):
        def value(l, c):
            x = cost(l, "new", c, "", "median", clock)
            return f"{x[0]:.1f} us {spread(list(x[1].values()))}" if x else "not measured"
        print(title + ": " + "; ".join(
            line(l, value).replace(f" {WHERE.get(l.driver)}", f" per frame {WHERE.get(l.driver)}", 1)
            if i == 0 else line(l, value) for i, l in enumerate(lanes)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
