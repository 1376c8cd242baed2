// What the stand-in game measures for the benchmark: the time of each frame,
// the time of its EndScene call (where an attached library draws its
// overlay), and the draw calls and state-block applications made through the
// game's own device, counted by wrapping the device's interface slots.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include <cstdio>
#include <vector>

struct DeviceCallCounts {
  LONG draws = 0;        // DrawPrimitive, DrawIndexedPrimitive and their UP forms
  LONG stateBlocks = 0;  // ApplyStateBlock
};

// Wraps the draw and ApplyStateBlock slots of the device's interface table;
// false when the table cannot be made writable.
bool CountDeviceCalls(IDirect3DDevice8* device);
DeviceCallCounts DeviceCallsSoFar();

// Reads one pixel of the back buffer back, which waits until the device has
// finished the frame: without Present, the end of a frame the game can time.
void FinishFrame(IDirect3DDevice8* device);

double MicrosecondsSince(const LARGE_INTEGER& start);

struct FrameFigures {
  double frameUs = 0;     // the frame from the game's own work to its end
  double endSceneUs = 0;  // the EndScene call alone
  LONG draws = 0, endSceneDraws = 0;
  LONG stateBlocks = 0, endSceneStateBlocks = 0;
};

// Writes the figures as "name=value" lines, one value per frame for each
// per-frame figure, comma-separated, and the process's memory peaks.
void WriteBenchReport(FILE* file, const std::vector<FrameFigures>& frames, double createDeviceUs);
