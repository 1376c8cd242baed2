#!/usr/bin/env python3
"""Summarises the benchmark's figures files.

usage: bench_report.py FOLDER ROUNDS DRIVER...

FOLDER/x64-<driver> holds, for each Direct3D measured (wine8: Wine 8's own,
dxvk: DXVK's), figures-<config>-<round>.txt from the 64-bit stand-in game
(timed; the steady configuration's also say which frames its changes came
in), figures-probed-<config>-<round>.txt from the runs on the bench build
of the library (the breakdown) and, when the atlas benchmark ran, atlas.txt;
FOLDER/x86-wine8 holds figures-<config>-1.txt from the 32-bit build, whose
counts only are reported. Exits 1 when a 64-bit run left no figures: then the
benchmark could not measure. A high figure never fails it. The last two
lines are the summary, each figure with the range of its round medians:
"own processor time: full F us (lo..hi), typical T us (lo..hi), empty E us
 (lo..hi) per frame on Wine's Direct3D; full ... on DXVK" and
"overlay cost: ..." alike (one line each).
"""
import re
import statistics
import sys

CONFIGS = [("none", "without the library"), ("empty", "empty overlay"),
           ("typical", "typical overlay"), ("full", "full overlay")]
OVERLAYS = ("full", "typical", "empty")
DRIVERS = {"wine8": "Wine 8", "wine10": "Wine 10", "dxvk": "DXVK"}
WARM_UP_FRAMES = 5  # device warm-up, and the frames the scenario's keys arrive on
COUNTS = [("draws", "draws"), ("captures", "captures"), ("applies", "applies"),
          ("discardLocks", "discard"), ("noOverwriteLocks", "no-overwrite"),
          ("plainLocks", "plain"), ("uploadBytes", "vertex bytes"),
          ("allocations", "allocations")]
# The typical overlay, then the game's steady changes: a key on the chat line
# every fourth frame and a chat line every sixtieth (standins/game/game_steady.h).
STEADY = ("steady", "steady changes")
# The same with the game's device processing vertices in hardware.
STEADY_HARDWARE = ("steady-hardware", "steady changes, hardware vertex processing")
# The three overlays with the game's device processing vertices in hardware.
HARDWARE = [(f"{c}-hardware", f"{c}, hardware vertex processing")
            for c in ("empty", "typical", "full")]
# The overlay cost's medians, on every Direct3D (the first step asked for full 120 and typical 30).
TARGET_US = {"full": 80, "typical": 20, "empty": 6}
TARGET_P90_TIMES = 2  # the typical p90, over every measured frame, at most this many times its median
SLOW_TIMES = 3  # a frame costing more than this many times the median is a slow one
TARGET_CHANGED_TIMES = 1.5  # a steady frame that changed at most this many times one that did not
# The chat box opens over the first 23 frames of every overlay, each frame's
# texts and boxes drawn from memory, and goes into the ring in the frames after.
OPENING_FRAMES = 25
TARGET_OWN_MIB = 2
# Rounds whose medians lie further than this share from the median of the
# rounds are called out: the run's figure is then not to be trusted alone.
ROUNDS_AGREE = 0.25
# The speed probe's time (standins/game/game_speed_probe.h) on the project's
# build machine, 18 December 2026; a run whose probe takes longer ran on a
# slower processor, and its figures are not to be set beside the others'.
REFERENCE_PROBE_US = 37.0
SLOW_PROBE = 0.10  # a run's probe this share over the reference is called out
MIB = 1 << 20
# The library's phases, timed by the bench build's probes, in the order shown.
PHASES = [("overlay", "reading the link block, laying out"),
          ("nameTags", "name tags: players, text, projection"),
          ("measure", "measuring and wrapping"),
          ("corners", "reading texts, building corners"),
          ("frame", "frame: batches, vertices, state"),
          ("sceneTarget", "is the scene's target the back buffer"),
          ("outside", "outside every probe")]


def read_figures(path):
    values = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            if name:
                try:
                    values[name] = [float(v) for v in value.split(",") if v]
                except ValueError:
                    pass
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


def read_runs(folder, rounds, prefix="", configs=CONFIGS):
    runs, missing = {}, []
    for config, _ in configs:
        for r in range(1, rounds + 1):
            path = f"{folder}/figures-{prefix}{config}-{r}.txt"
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
    for config, label in CONFIGS + [STEADY]:
        if config in runs:
            print(f"  {label:18}" + "".join(f" {count_cell(runs, config, name):>14}"
                                              for name, _ in COUNTS))


def round_medians(runs, name):
    """Each round's median of `name` without the library, by round."""
    return {r: median(f[name][WARM_UP_FRAMES:]) for r, f in runs["none"]}


def cost_of(runs, config):
    """Median and p90 of EndScene with the library minus without, in us."""
    base = frames(runs, "none", "endSceneUs")
    es = frames(runs, config, "endSceneUs")
    return median(es) - median(base), percentile(es, .9) - median(base)


def cost_of_figure(runs, config, name):
    """Median of `name` with the library minus without, over every round's frames."""
    return median(frames(runs, config, name)) - median(frames(runs, "none", name))


def round_costs(runs, config, name):
    """Each round's median of `name` with the library minus the same round's without."""
    base = {r: median(f[name][WARM_UP_FRAMES:]) for r, f in runs["none"] if name in f}
    return [median(f[name][WARM_UP_FRAMES:]) - base[r] for r, f in runs.get(config, [])
            if name in f and r in base]


def probe_median(figures):
    """The median speed probe of one run, or None where it was not timed."""
    xs = figures.get("speedProbeUs", [])[WARM_UP_FRAMES:]
    m = median(xs) if xs else None
    return m if m and m > 0 else None


def print_speed(lanes):
    """The speed probe, round by round, and the runs whose processor ran slow."""
    print(f"Processor speed: the game's fixed piece of work (standins/game/game_speed_probe.h, "
          f"timed once a frame after Present), median us per run, round by round in the order "
          f"none / empty / typical / full / steady; {REFERENCE_PROBE_US:.0f} us on the project's "
          f"build machine:")
    for lane in lanes:
        by_round, everything, slow = {}, [], []
        for config, _ in CONFIGS + [STEADY]:
            for r, f in lane.runs.get(config, []):
                p = probe_median(f)
                if p is None:
                    continue
                by_round.setdefault(r, []).append(p)
                everything.append(p)
                if p > (1 + SLOW_PROBE) * REFERENCE_PROBE_US:
                    slow.append(f"{config} r{r}")
        if not everything:
            print(f"  {lane.name:8} not measured")
            continue
        print(f"  {lane.name:8} " + "; ".join(
            f"r{r} " + " ".join(f"{p:.1f}" for p in ps) for r, ps in sorted(by_round.items()))
            + f"; median {median(everything):.1f} us, "
            f"{median(everything) / REFERENCE_PROBE_US:.2f} times the build machine's")
        if slow:
            print(f"  {lane.name:8} runs on a processor over {100 * SLOW_PROBE:.0f} % slower than "
                  "the build machine's (their figures are not comparable): " + ", ".join(slow))


def spread(values, digits=1):
    """"(low..high)" of the round medians, or "" when there are none."""
    return f"({min(values):.{digits}f}..{max(values):.{digits}f})" if values else ""


def disagreement(values):
    """The largest distance of a round's median from the median of the rounds,
    as a share of that median; None when there is nothing to compare."""
    if len(values) < 2:
        return None
    m = median(values)
    if m <= 0:
        return None
    return max(abs(v - m) for v in values) / m


def read_threads(figures):
    """The thread records of one run: (tid, name, fields) with the fields by name."""
    keys = ("core", "runUs", "queueUs", "slices", "voluntary", "involuntary", "migrations",
            "allowed", "game")
    threads = []
    for key, values in figures.items():
        if not key.startswith("thread_") or len(values) != len(keys):
            continue
        _, tid, name = key.split("_", 2)
        threads.append((int(tid), name, dict(zip(keys, values))))
    return sorted(threads)


def thread_kind(name):
    if name.startswith("wined3d_cs") or name == "dxvk-cs":
        return "command"
    if name.startswith("llvmpipe"):
        return "rasteriser"
    if name.startswith("dxvk-") or name.startswith("WSI"):
        return "dxvk"
    return "other"


def cores_of(mask):
    return ",".join(str(i) for i in range(64) if int(mask) >> i & 1)


class Lane:
    def __init__(self, driver, runs, probed):
        self.driver, self.name, self.runs, self.probed = driver, DRIVERS.get(driver, driver), runs, probed


def probe_names(lanes, config):
    names = set()
    for lane in lanes:
        for run in (lane.probed, lane.runs):
            for _, f in run.get(config, []):
                names |= {k[len("probeUs_"):] for k in f if k.startswith("probeUs_")}
    return names


def middle_frames(runs, config):
    """The frames (indices into frames()) whose EndScene lies between its p25 and p75."""
    es = frames(runs, config, "endSceneUs")
    low, high = percentile(es, .25), percentile(es, .75)
    return [i for i, e in enumerate(es) if low <= e <= high]


def middle_mean(runs, config, name, keep):
    xs = frames(runs, config, name)
    picked = [xs[i] for i in keep if i < len(xs)]
    return statistics.fmean(picked) if picked else float("nan")


def without_library_parts(lane):
    """The probed parts of EndScene without the library (Direct3D's own EndScene)."""
    return sum(median(frames(lane.runs, "none", "probeUs_" + n))
               for n in probe_names([lane], "none") if frames(lane.runs, "none", "probeUs_" + n))


def direct3d_share(lane, config):
    """In the probed runs' middle frames: Direct3D's calls less EndScene without
    the library, and every part less that (the probed overlay cost); None when
    the configuration was not probed."""
    keep = middle_frames(lane.probed, config)
    phase_names = {p for p, _ in PHASES}
    parts = [n for n in probe_names([lane], config) if frames(lane.probed, config, "probeUs_" + n)]
    if not keep or not parts:
        return None
    base = without_library_parts(lane)
    direct3d = sum(middle_mean(lane.probed, config, "probeUs_" + n, keep) for n in parts
                   if n not in phase_names) - base
    total = sum(middle_mean(lane.probed, config, "probeUs_" + n, keep) for n in parts) - base
    return direct3d, total


def print_direct3d_floor(lanes, cost):
    """Direct3D's own calls against the targets: their share of the probed
    frames' cost, applied to the product's cost. A target below that cannot
    be met on the machine that ran by cheaper library code, only by fewer or
    cheaper Direct3D calls."""
    cells = []
    for lane in lanes:
        parts = []
        for config in OVERLAYS:
            share = direct3d_share(lane, config)
            if share is None or share[1] <= 0:
                continue
            floor = cost[(lane.driver, config)][0] * share[0] / share[1]
            parts.append(f"{config} {floor:.1f} ({100 * share[0] / share[1]:.0f} %), "
                         + ("over" if floor > TARGET_US[config] else "within")
                         + f" its {TARGET_US[config]}")
        if parts:
            cells.append(f"{lane.name} " + ", ".join(parts))
    if cells:
        print("Direct3D's own calls as the library makes them (their share of the probed "
              "frames' cost, applied to the wall clock's median), against the targets; a target "
              "under them cannot be met by the library's own code on this machine: "
              + "; ".join(cells))


def breakdown(lanes, config):
    """Where EndScene's time goes in the probed runs, side by side per Direct3D.

    Each part is its mean over the middle half of the frames (EndScene between
    its p25 and p75): every tick of a frame is charged to one part, so the
    parts add up to those frames' EndScene, which a median of each part apart
    would not when the frames' times are skewed."""
    phase_names = [p for p, _ in PHASES]
    # The device's functions the overlay calls after warm-up (not those of the first frame's set-up).
    methods = sorted(n for n in probe_names(lanes, config) if n not in phase_names and any(
        any(frames(lane.probed, config, "probeCalls_" + n)) for lane in lanes))
    print(f"  {config} overlay: each part's mean per frame over the middle half of the frames "
          "(EndScene between its p25 and p75); calls per frame in brackets")
    keeps = {lane.driver: middle_frames(lane.probed, config) for lane in lanes}
    print(f"    {'part':44}" + "".join(f" {lane.name:>18}" for lane in lanes))

    def cell(lane, name, with_calls):
        us = frames(lane.probed, config, "probeUs_" + name)
        if not us:
            return "-"
        text = f"{middle_mean(lane.probed, config, 'probeUs_' + name, keeps[lane.driver]):7.1f} us"
        if with_calls:
            text = f"({median(frames(lane.probed, config, 'probeCalls_' + name)):.0f}) " + text
        return text

    for name, label in PHASES:
        print(f"    {'library: ' + label:44}" + "".join(f" {cell(l, name, False):>18}" for l in lanes))
    for name in methods:
        print(f"    {'Direct3D: ' + name:44}" + "".join(f" {cell(l, name, True):>18}" for l in lanes))
    sums, costs, products = [], [], []
    for lane in lanes:
        # Every part of this configuration, less the parts of EndScene without the library.
        parts = probe_names([lane], config)
        keep = keeps[lane.driver]
        total = sum(middle_mean(lane.probed, config, "probeUs_" + n, keep) for n in parts
                    if frames(lane.probed, config, "probeUs_" + n))
        sums.append(total - without_library_parts(lane))
        costs.append(middle_mean(lane.probed, config, "endSceneUs", keep)
                     - median(frames(lane.runs, "none", "endSceneUs")))
        products.append(cost_of(lane.runs, config)[0])
    shares = [direct3d_share(lane, config) for lane in lanes]
    print(f"    {'Direct3D: every call less EndScene without':44}" + "".join(
        f" {s[0]:15.1f} us" if s else f" {'-':>18}" for s in shares))
    print(f"    {'library: every part':44}" + "".join(
        f" {s[1] - s[0]:15.1f} us" if s else f" {'-':>18}" for s in shares))
    print(f"    {'sum of the parts less EndScene without':44}" + "".join(f" {s:15.1f} us" for s in sums))
    print(f"    {'overlay cost measured in the same frames':44}" + "".join(f" {c:15.1f} us" for c in costs))
    print(f"    {'sum / measured':44}" + "".join(f" {s / c if c else float('nan'):18.2f}" for s, c in zip(sums, costs)))
    print(f"    {'overlay cost of the product (no probes)':44}" + "".join(f" {p:15.1f} us" for p in products))


def library_memory(lane, config, when):
    def one(name):
        return median(single(lane.runs, config, when + name))
    heap = one("LibraryHeapBytes")
    resources = one("LibraryTextureBytes") + one("LibraryVertexBufferBytes")
    return heap, resources, one("LibraryImageBytes"), one("LibraryStateBlocks")


def print_threads(lanes):
    """Where the game's thread and the driver's threads ran, round by round."""
    print("Where the threads ran, from Linux, over the frames after warm-up, round by round: the "
          "cores the game's thread was on in EndScene (frames) and the frames it was moved in; "
          "its EndScene as wall clock = own processor time + the rest (waiting for the driver, "
          "or for its core), medians; per frame its waits (it slept) and preemptions (another "
          "thread took its core) inside EndScene; over the whole frame its processor time, its "
          "time queued for a core and the times it was moved; the driver's command thread and "
          "rasteriser threads (name@core last on, processor time per frame, m: times moved); "
          "the busy threads (over 5 % of a frame) last seen on the game's core, and the threads "
          "that were allowed on it.")
    for lane in lanes:
        placed = {int(f["gameCore"][0]) for config, _ in CONFIGS for _, f in lane.runs.get(config, [])
                  if f.get("gameCore")}
        placement = ("not placed" if placed <= {-1} else
                     "the game's thread kept to core " + "/".join(str(c) for c in sorted(placed))
                     + ", every other thread off it")
        print(f"  {lane.name}: {placement}")
        for config, _ in CONFIGS:
            for r, f in lane.runs.get(config, []):
                print(f"    {config:8} r{r}: " + thread_line(f))


def thread_line(f):
    wall = f.get("endSceneUs", [])[WARM_UP_FRAMES:]
    cpu = f.get("endSceneCpuUs", [])[WARM_UP_FRAMES:]
    if not cpu:
        return "not measured (Linux's clock not read)"
    cores = {}
    for c in f.get("endSceneCore", [])[WARM_UP_FRAMES:]:
        cores[int(c)] = cores.get(int(c), 0) + 1
    moved = sum(f.get("endSceneMoved", [])[WARM_UP_FRAMES:])
    rest = [w - c for w, c in zip(wall, cpu)]
    n = len(cpu)
    text = ("game on " + " ".join(f"{c}({k})" for c, k in sorted(cores.items()))
            + f" moved {moved:.0f}; EndScene {median(wall):.1f} = {median(cpu):.1f} + "
            f"{median(rest):.1f} us; {sum(f.get('endSceneWaits', [])[WARM_UP_FRAMES:]) / n:.2f} "
            f"waits, {sum(f.get('endScenePreempted', [])[WARM_UP_FRAMES:]) / n:.2f} preempted")
    threads = read_threads(f)
    frames_ = f.get("threadFrames", [0])[0]
    if not threads or not frames_:
        return text + "; threads not read"
    game = [t for t in threads if t[2]["game"]]
    if game:
        g = game[0][2]
        text += (f"; over the frame it ran {g['runUs'] / frames_:.0f} us, queued "
                 f"{g['queueUs'] / frames_:.0f} us, moved {g['migrations']:.0f} times in all")
        game_core = int(g["core"])
    else:
        game_core = -1
    for kind in ("command", "rasteriser"):
        of_kind = [t for t in threads if thread_kind(t[1]) == kind and not t[2]["game"]]
        if of_kind:
            text += f"; {kind} " + " ".join(
                f"{name}@{t['core']:.0f} {t['runUs'] / frames_:.0f}us m{t['migrations']:.0f}"
                for _, name, t in of_kind)
    frame_us = median(f.get("frameUs", [])[WARM_UP_FRAMES:])
    sharing = sorted({name for _, name, t in threads if not t["game"] and int(t["core"]) == game_core
                      and t["runUs"] / frames_ > 0.05 * frame_us})
    allowed = sorted({name for _, name, t in threads if not t["game"] and game_core >= 0
                      and int(t["allowed"]) >> game_core & 1})
    return (text + "; busy threads last on the game's core: " + (", ".join(sharing) or "none")
            + "; threads allowed on it: " + (", ".join(allowed) or "none"))


def print_typical_p90(lanes, cost):
    """The typical overlay's p90 over every measured frame against its median."""
    print(f"The typical overlay's p90 over every measured frame (from frame {WARM_UP_FRAMES} on, "
          f"the chat box's opening among them) over its median, with the range of the rounds' "
          f"own; target at most {TARGET_P90_TIMES}:")
    for lane in lanes:
        m, p90 = cost[(lane.driver, "typical")][0], cost_of(lane.runs, "typical")[1]
        base = round_medians(lane.runs, "endSceneUs")
        ratios = []
        for r, f in lane.runs["typical"]:
            costs = [e - base[r] for e in f["endSceneUs"][WARM_UP_FRAMES:]]
            if median(costs) > 0:
                ratios.append(percentile(costs, .9) / median(costs))
        ratio = p90 / m if m > 0 else float("nan")
        print(f"  {lane.name:8} p90 {p90:.1f} us, median {m:.1f} us: {ratio:.2f} times "
              f"{spread(ratios, 2)}, " + ("met" if ratio <= TARGET_P90_TIMES else "not met"))


def steady_frames(f, kind):
    """Indices of one steady run's frames from its first change on: those whose
    change came before them ("changed"), those with none ("unchanged"), and of
    these the ones right after a changed frame ("after") and the others ("quiet")."""
    start = int(f["steadyFrom"][0])
    change = f.get("change", [])
    picked = []
    for i in range(start, len(change)):
        if kind == "changed" and change[i]:
            picked.append(i)
        elif kind == "unchanged" and not change[i]:
            picked.append(i)
        elif kind == "after" and not change[i] and i > start and change[i - 1]:
            picked.append(i)
        elif kind == "quiet" and not change[i] and (i == start or not change[i - 1]):
            picked.append(i)
    return picked


def print_hardware(lanes, cost):
    """The three overlays again with the game's device processing vertices in hardware,
    against the same runs without the library as above (their device processes them in
    software), beside the figures above."""
    print("The overlays again, the game's device made with hardware vertex processing (a "
          "device processing them in software makes Wine's Direct3D wait for its command thread "
          "in every upload, and DXVK copy every draw's vertices): overlay cost, wall clock, "
          "medians over every round's frames with the range of the round medians, against the "
          "same runs without the library as above; beside each, the figure above:")
    for lane in lanes:
        cells = []
        for config in ("full", "typical", "empty"):
            if not lane.runs.get(f"{config}-hardware"):
                cells.append(f"{config} not measured")
                continue
            m, _ = cost_of(lane.runs, f"{config}-hardware")
            rounds_wall = round_costs(lane.runs, f"{config}-hardware", "endSceneUs")
            software = cost[(lane.driver, config)][0]
            cells.append(f"{config} {m:.1f} us {spread(rounds_wall)} (software {software:.1f})")
        print(f"  {lane.name:8} " + "; ".join(cells))


def print_steady(lanes, config="steady"):
    """Frames the steady changes changed against those they did not: cost and bytes.
    `config` "steady-hardware": the same runs with the game's device processing
    vertices in hardware (the stand-in game's own processes them in software)."""
    hardware = config == "steady-hardware"
    runs0 = lanes[0].runs.get(config, [])
    if not runs0 or "steadyFrom" not in runs0[0][1]:
        print("Steady changes" + (" with hardware vertex processing" if hardware else "")
              + ": not measured")
        return
    if hardware:
        print("Steady changes again, the game's device made with hardware vertex processing "
              "(the runs above: software, as the stand-in game makes it; on Wine's Direct3D "
              "every lock and DrawPrimitiveUP of such a device waits for its command thread, "
              "and the library draws changed text from constants there); "
              "the cost against the same runs without the library as above:")
    f0 = runs0[0][1]
    measured = len(f0["change"]) - int(f0["steadyFrom"][0])
    if not hardware:
        print(f"Steady changes: the typical overlay, then from frame {int(f0['steadyFrom'][0])} on, "
              f"over {measured} measured frames a round, a key on the chat line every 4th frame and "
              f"a new chat line every 60th. Overlay cost (EndScene with the library minus without) "
              f"in the frames a change came before against those with none, medians over every "
              f"round's frames with the range of the round medians, wall clock / own processor "
              f"time; changed over unchanged at most {TARGET_CHANGED_TIMES}. Vertex bytes: what the "
              f"frame handed the device inside EndScene (vertex-buffer locks' sizes, the vertices of "
              f"draws from memory, vertex shader constants set), median / max:")
    for lane in lanes:
        base_all = {n: median(frames(lane.runs, "none", n)) for n in ("endSceneUs", "endSceneCpuUs")}
        base_round = {n: {r: median(f[n][WARM_UP_FRAMES:]) for r, f in lane.runs["none"] if n in f}
                      for n in ("endSceneUs", "endSceneCpuUs")}
        medians = {}
        for kind, label in (("changed", "changed"), ("unchanged", "unchanged"),
                            ("after", "  the frame after a change"), ("quiet", "  the others")):
            cells, count = [], 0
            for name in ("endSceneUs", "endSceneCpuUs"):
                pooled, per_round = [], []
                for r, f in lane.runs[config]:
                    if name not in f or r not in base_round[name]:
                        continue
                    picked = [f[name][i] for i in steady_frames(f, kind)]
                    pooled += picked
                    if picked:
                        per_round.append(median(picked) - base_round[name][r])
                cost = median(pooled) - base_all[name] if pooled else float("nan")
                medians[(kind, name)] = (cost, per_round)
                cells.append(f"{cost:6.1f} us {spread(per_round):>15}" if pooled else "not measured")
            uploaded = [f["endScene_uploadBytes"][i] for _, f in lane.runs[config]
                        for i in steady_frames(f, kind) if "endScene_uploadBytes" in f]
            count = len(steady_frames(lane.runs[config][0][1], kind))
            print(f"  {lane.name:8} {label:27} {count:4d} frames a round: " + " / ".join(cells)
                  + (f"; vertex bytes {median(uploaded):.0f} / {max(uploaded):.0f}" if uploaded else ""))
        ratios = []
        for name, what in (("endSceneUs", "wall clock"), ("endSceneCpuUs", "own processor time")):
            changed, changed_rounds = medians[("changed", name)]
            unchanged, unchanged_rounds = medians[("unchanged", name)]
            ratio = changed / unchanged if unchanged > 0 else float("nan")
            per_round = [c / u for c, u in zip(changed_rounds, unchanged_rounds) if u > 0]
            ratios.append(f"{what} {ratio:.2f} {spread(per_round, 2)}"
                          + (", met" if ratio <= TARGET_CHANGED_TIMES else ", not met"))
        print(f"  {lane.name:8} changed over unchanged: " + "; ".join(ratios))
        # A change also costs the frame after it, which puts the changed batch into the ring.
        after, quiet = medians[("after", "endSceneUs")][0], medians[("quiet", "endSceneUs")][0]
        print(f"  {lane.name:8} the frame after a change over the others, wall clock: "
              f"{after / quiet if quiet > 0 else float('nan'):.2f}")


def main():
    folder, rounds, drivers = sys.argv[1], int(sys.argv[2]), sys.argv[3:] or ["wine8"]
    lanes, missing = [], []
    for driver in drivers:
        runs, lost = read_runs(f"{folder}/x64-{driver}", rounds, "",
                               CONFIGS + [STEADY, STEADY_HARDWARE] + HARDWARE)
        probed, lost_probed = read_runs(f"{folder}/x64-{driver}", rounds, "probed-",
                                        [c for c in CONFIGS if c[0] != "none"] + [STEADY])
        missing += lost + lost_probed
        lanes.append(Lane(driver, runs, probed))
    if missing:
        print("kez bench: could not measure; no figures in " + ", ".join(missing))
        return 1

    per_run = len(lanes[0].runs["none"][0][1]["frameUs"])
    print(f"64-bit build, 800 x 600: {per_run} frames per run, the first {WARM_UP_FRAMES} left "
          f"out; {rounds} rounds, the configurations alternated in each; Direct3D: "
          + ", ".join(f"{lane.name}" for lane in lanes) + ".")
    print("Frame: from the game's own work to the end of Present. EndScene: the game thread's "
          "time inside EndScene, where the library draws. Medians (p10..p90 of the frame).")
    print(f"  {'configuration':22}" + "".join(
        f" {lane.name + ' frame':>26} {'EndScene':>10} {'p90':>9}" for lane in lanes))
    for config, label in CONFIGS:
        row = f"  {label:22}"
        for lane in lanes:
            ft = frames(lane.runs, config, "frameUs")
            es = frames(lane.runs, config, "endSceneUs")
            row += (f" {median(ft) / 1000:6.3f} ({percentile(ft, .1) / 1000:6.3f}.."
                    f"{percentile(ft, .9) / 1000:6.3f}) ms {median(es):7.1f} us {percentile(es, .9):6.1f} us")
        print(row)

    print("Overlay cost, us per frame, with the library minus without: the game thread's wall-clock "
          "time inside EndScene (what the game feels on this machine, waiting for the driver "
          "included; p90 and p90 over the median beside it), and its own processor time inside "
          "EndScene (Linux's clock of the thread: the overlay's own work). Medians over every "
          "round's frames, the range of the round medians in brackets. Targets: " + ", ".join(
              f"{c} at most {TARGET_US[c]}" for c in OVERLAYS)
          + f", the typical p90 at most {TARGET_P90_TIMES} times its median.")
    print(f"  {'configuration':10}" + "".join(
        f" {lane.name + ' wall clock':>30} {'p90':>7} {'p90/med':>7} {'own processor time':>26}"
        for lane in lanes))
    cost, own = {}, {}
    disagreements = []
    for config in OVERLAYS:
        row = f"  {config:10}"
        for lane in lanes:
            m, p90 = cost_of(lane.runs, config)
            rounds_wall = round_costs(lane.runs, config, "endSceneUs")
            rounds_cpu = round_costs(lane.runs, config, "endSceneCpuUs")
            cost[(lane.driver, config)] = (m, rounds_wall)
            cpu = cost_of_figure(lane.runs, config, "endSceneCpuUs") if rounds_cpu else float("nan")
            own[(lane.driver, config)] = (cpu, rounds_cpu)
            row += (f" {m:9.1f} us {spread(rounds_wall):>17} {p90:7.1f} "
                    f"{p90 / m if m > 0 else float('nan'):7.2f}"
                    + (f" {cpu:9.1f} us {spread(rounds_cpu):>13}" if rounds_cpu
                       else f" {'not measured':>26}"))
            for what, values in (("wall clock", rounds_wall), ("own processor time", rounds_cpu)):
                d = disagreement(values)
                if d is not None and d > ROUNDS_AGREE:
                    disagreements.append(f"{lane.name} {config} {what}: round medians "
                                         + " ".join(f"{v:.1f}" for v in values)
                                         + f" us, {100 * d:.0f} % from their median")
        print(row)
    print("Against the targets, the wall clock's medians: " + "; ".join(
        f"{lane.name} " + ", ".join(
            f"{config} {cost[(lane.driver, config)][0]:.1f} "
            + ("met" if cost[(lane.driver, config)][0] <= TARGET_US[config] else "not met")
            for config in OVERLAYS)
        for lane in lanes))
    print_direct3d_floor(lanes, cost)
    if disagreements:
        print(f"The rounds disagree by more than {100 * ROUNDS_AGREE:.0f} % (a round's median "
              "that far from the median of the rounds):")
        for line in disagreements:
            print("  " + line)
    else:
        print(f"The rounds agree: every round's median lies within {100 * ROUNDS_AGREE:.0f} % of "
              "the median of the rounds, in every figure above.")
    print("Round by round, the median overlay cost (us), to show the noise: wall clock / own "
          "processor time:")
    for config in OVERLAYS:
        for lane in lanes:
            walls = round_costs(lane.runs, config, "endSceneUs")
            cpus = round_costs(lane.runs, config, "endSceneCpuUs") or [float("nan")] * len(walls)
            print(f"  {config:8} {lane.name:8} " + " ".join(
                f"{w:6.1f}/{c:<5.1f}" for w, c in zip(walls, cpus)))

    print_speed(lanes)
    print_threads(lanes)

    print(f"Where the typical overlay's slow frames lie: frames costing more than "
          f"{SLOW_TIMES} times its median, per round, among frames {WARM_UP_FRAMES} to "
          f"{OPENING_FRAMES - 1} (the chat box opening, drawn from memory, and the drivers' first "
          f"draws of the overlay) and among the later ones; the later frames' own p90:")
    for lane in lanes:
        m = cost[(lane.driver, "typical")][0]
        base = round_medians(lane.runs, "endSceneUs")
        early, late, later_costs = [], [], []
        for r, f in lane.runs["typical"]:
            costs = [e - base[r] for e in f["endSceneUs"]]
            early.append(sum(c > SLOW_TIMES * m for c in costs[WARM_UP_FRAMES:OPENING_FRAMES]))
            late.append(sum(c > SLOW_TIMES * m for c in costs[OPENING_FRAMES:]))
            later_costs += costs[OPENING_FRAMES:]
        total = len(lane.runs["typical"][0][1]["endSceneUs"]) if lane.runs["typical"] else 0
        p90_later = percentile(later_costs, .9)
        print(f"  {lane.name:8} frames {WARM_UP_FRAMES}-{OPENING_FRAMES - 1}: "
              + " ".join(f"{n:3d}" for n in early)
              + f" of {OPENING_FRAMES - WARM_UP_FRAMES}; frames {OPENING_FRAMES}-{total - 1}: "
              + " ".join(f"{n:3d}" for n in late)
              + f" of {total - OPENING_FRAMES}; their p90 {p90_later:.1f} us"
              f" ({p90_later / m if m > 0 else float('nan'):.2f} times the median)")

    print_typical_p90(lanes, cost)
    print_hardware(lanes, cost)
    print_steady(lanes)
    print_steady(lanes, "steady-hardware")

    print("Breakdown: where EndScene's time goes, from the runs on the bench build of the library "
          "(its phases wrapped in time stamp probes, the device's functions in the game's "
          "wrappers; each part's own time, the parts inside it taken out):")
    for config in OVERLAYS + (STEADY[0],):
        breakdown(lanes, config)

    for lane in lanes:
        print_counts(lane.runs, f"Calls per frame inside EndScene, 64-bit on {lane.name}: median "
                                "(range); locks of vertex buffers by kind; allocations are the "
                                "library's own heap allocations (target: at most 1 capture, no "
                                "discard but at a ring's wrap, no allocation)")
    x86, _ = read_runs(f"{folder}/x86-wine8", 1)
    if x86:
        print_counts(x86, "The same counts from the 32-bit build on Wine 8 (under Wine, counts only):")
    else:
        print("The 32-bit build's counts: not measured")

    print("Driver threads' CPU time per frame after warm-up (Linux's /proc), median of the runs: "
          "llvmpipe's rasteriser threads draw the pixels (under DXVK, lavapipe's); Wine's "
          "Direct3D command thread turns the calls into OpenGL; DXVK's own threads (dxvk-*) and "
          "the Vulkan driver's WSI swapchain threads turn them into Vulkan and present. Added: with minus without, all driver threads together.")
    for lane in lanes:
        names = [("driverRasteriserUs", "rasteriser"), ("driverCommandUs", "wined3d command"),
                 ("driverDxvkUs", "dxvk and WSI")]
        base = sum(median(single(lane.runs, "none", n)) or 0 for n, _ in names
                   if single(lane.runs, "none", n))
        for config, label in CONFIGS:
            values = [(label_, median(single(lane.runs, config, n)))
                      for n, label_ in names if single(lane.runs, config, n)]
            if not values:
                print(f"  {lane.name:8} {label:22} not measured (/proc not readable)")
                continue
            total = sum(v for _, v in values)
            added = "" if config == "none" else f"   added {total - base:7.0f} us"
            print(f"  {lane.name:8} {label:22} " + "   ".join(f"{n} {v:6.0f} us" for n, v in values)
                  + added)

    print(f"Memory: the library's own (its heap allocated since load, and the Direct3D "
          f"resources it made: target at most {TARGET_OWN_MIB} MiB, no growth), its image's "
          f"sections (code, data, static tables) apart, beside the process's peak private bytes "
          f"and what the library adds to them:")
    for lane in lanes:
        base_peak = median(single(lane.runs, "none", "peakPrivateBytes"))
        base_growth = [f["privateBytes"][0] - f["warmPrivateBytes"][0] for _, f in lane.runs["none"]
                       if "privateBytes" in f and "warmPrivateBytes" in f]
        print(f"  {lane.name:8} none     process peak {base_peak / MIB:.1f} MiB; private bytes' "
              f"growth " + " ".join(f"{g / 1024:.0f}" for g in base_growth) + " KiB per run")
        for config in ("empty", "typical", "full"):
            heap, resources, image, blocks = library_memory(lane, config, "end")
            warm_heap, warm_resources, _, _ = library_memory(lane, config, "warm")
            peak = median(single(lane.runs, config, "peakPrivateBytes"))
            growth = [f["privateBytes"][0] - f["warmPrivateBytes"][0] for _, f in lane.runs[config]
                      if "privateBytes" in f and "warmPrivateBytes" in f]
            print(f"  {lane.name:8} {config:8} own {(heap + resources) / MIB:5.2f} MiB (heap "
                  f"{heap / 1024:.0f} KiB, resources {resources / 1024:.0f} KiB in "
                  f"{blocks:.0f} state blocks, a texture, vertex buffers and an index buffer; growth after warm-up "
                  f"{(heap + resources - warm_heap - warm_resources) / 1024:.0f} KiB); image "
                  f"{image / MIB:.2f} MiB; process peak {peak / MIB:.1f} MiB, "
                  f"{(peak - base_peak) / MIB:+.2f} MiB over none; private bytes' growth "
                  + " ".join(f"{g / 1024:.0f}" for g in growth) + " KiB per run")
        base_create = median(single(lane.runs, "none", "createDeviceUs"))
        added_create = (median(single(lane.runs, "empty", "createDeviceUs")) - base_create) / 1000
        print(f"  {lane.name:8} CreateDevice time added by the library (glyph atlas, device "
              f"resources, hooks): {added_create:.1f} ms")
        try:
            with open(f"{folder}/x64-{lane.driver}/atlas.txt", encoding="latin-1") as f:
                m = re.search(r"BuildGlyphAtlas.*?median ([0-9.]+) ms over (\d+) runs", f.read())
            print(f"  {lane.name:8} glyph atlas build: " + (
                f"median {m.group(1)} ms over {m.group(2)} builds (target 100)" if m
                else "not measured (no figure in atlas.txt)"))
        except OSError:
            print(f"  {lane.name:8} glyph atlas build: not measured")

    for lane in lanes:
        base = round_medians(lane.runs, "frameUs")
        for config in ("empty", "typical", "full"):
            ratios = [median(f["frameUs"][WARM_UP_FRAMES:]) / base[r] for r, f in lane.runs[config]]
            print(f"Frame ratio {config}/none per round on {lane.name}: "
                  + " ".join(f"{x:.3f}" for x in ratios) + f" (median {median(ratios):.3f})")

    def line(figures, driver):
        return ", ".join(f"{c} {figures[(driver, c)][0]:.1f} us {spread(figures[(driver, c)][1])}"
                         for c in OVERLAYS)

    def where(lane):
        return {"wine8": "on Wine's Direct3D", "wine10": "on Wine 10's Direct3D",
                "dxvk": "on DXVK"}.get(lane.driver, "on " + lane.name)

    titles = [("own processor time", own), ("overlay cost", cost)]
    for title, figures in titles:
        print(title + ": " + "; ".join(
            line(figures, lane.driver) + (" per frame " if i == 0 else " ") + where(lane)
            for i, lane in enumerate(lanes)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
