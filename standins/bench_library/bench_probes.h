// The benchmark's time probes, shared by the stand-in game and the bench build
// of the library (kez_bench.dll). Each probe charges the processor's time
// stamp ticks since the last switch to the probe on top of a stack, then
// pushes or pops its own slot: the ticks of a slot are its exclusive time,
// with every probe nested in it taken out. Everything between two switches is
// charged to exactly one slot, so the slots of a call add up to the call.
//
// The game's wrappers of the device's functions use slots 0..127 (the device
// table's slot numbers), 128..159 (128 + a vertex buffer table's slot),
// 160..191 (160 + a surface table's slot), 192..223 (192 + an index buffer
// table's slot) and 224..255 (224 + a texture table's slot);
// the bench library's wrappers of its own phases use the slots from
// FirstLibraryProbe on. One thread draws: the table is not shared between
// threads.
#pragma once
#include <cstdint>
#include <x86intrin.h>

inline constexpr int DeviceProbeBase = 0;
inline constexpr int VertexBufferProbeBase = 128;
inline constexpr int SurfaceProbeBase = 160;
inline constexpr int IndexBufferProbeBase = 192;
inline constexpr int TextureProbeBase = 224;
inline constexpr int FirstLibraryProbe = 256;

// Time outside every other probe: the game's own call into EndScene and the
// library's EndScene replacement's own code, on its way to the overlay.
inline constexpr int OutsideProbe = FirstLibraryProbe;
// The overlay's own code: reading the link block's flags and fields and
// laying the sections out (DrawOverlay, less what it calls).
inline constexpr int OverlayProbe = FirstLibraryProbe + 1;
// Name tags: reading the host's player table, building each tag's text and
// its facing matrix (DrawNameTags, less the text drawing and the transforms).
inline constexpr int NameTagsProbe = FirstLibraryProbe + 2;
// Measuring and wrapping text (MeasureText, WrapText).
inline constexpr int MeasureProbe = FirstLibraryProbe + 3;
// Reading texts step by step and building their glyphs' and panels' corners
// (the drawing operations, less measuring, the frame and the device).
inline constexpr int CornersProbe = FirstLibraryProbe + 4;
// The frame: opening and closing it, comparing each batch with the last
// frame's, writing vertices, setting the state a draw needs.
inline constexpr int FrameProbe = FirstLibraryProbe + 5;
// Telling whether the scene's target is the back buffer (SceneTargetsBackBuffer,
// less the device's and the surfaces' calls it makes).
inline constexpr int SceneTargetProbe = FirstLibraryProbe + 6;
inline constexpr int ProbeSlots = FirstLibraryProbe + 7;

struct BenchProbes {
  uint64_t mark = 0;  // the time stamp of the last switch
  int depth = 0;
  uint16_t stack[64] = {};
  uint64_t ticks[ProbeSlots] = {};
  uint32_t calls[ProbeSlots] = {};
};

// The switches at a given time stamp; the probes below take the processor's.
inline void ChargeProbeAt(BenchProbes& p, uint64_t now) {
  p.ticks[p.stack[p.depth]] += now - p.mark;
  p.mark = now;
}

inline void EnterProbeAt(BenchProbes& p, int slot, uint64_t now) {
  p.ticks[p.stack[p.depth]] += now - p.mark;
  // A stack deeper than it should ever be charges the deepest slot instead.
  if (p.depth + 1 < static_cast<int>(sizeof p.stack / sizeof p.stack[0])) ++p.depth;
  p.stack[p.depth] = static_cast<uint16_t>(slot);
  ++p.calls[slot];
  p.mark = now;
}

inline void LeaveProbeAt(BenchProbes& p, uint64_t now) {
  p.ticks[p.stack[p.depth]] += now - p.mark;
  if (p.depth > 0) --p.depth;
  p.mark = now;
}

// Starts a call timed from `now`: what no probe inside takes goes to OutsideProbe.
inline void StartProbesAt(BenchProbes& p, uint64_t now) {
  p.depth = 0;
  p.stack[0] = OutsideProbe;
  p.mark = now;
}

inline void EnterProbe(BenchProbes& p, int slot) { EnterProbeAt(p, slot, __rdtsc()); }
inline void LeaveProbe(BenchProbes& p) { LeaveProbeAt(p, __rdtsc()); }

// The bench library's export: its probe table, which the game's wrappers then
// share. The product library exports nothing.
using BenchProbesExport = BenchProbes* (*)();
inline constexpr char BenchProbesExportName[] = "KezBenchProbes";
