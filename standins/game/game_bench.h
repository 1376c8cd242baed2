// What the stand-in game measures for the benchmark: the time of each frame
// from its own work to the end of Present, the time of its EndScene call
// (where an attached library draws its overlay), the calls made through its
// device and the library's heap allocations, in the whole frame and inside
// EndScene, and the process's memory.
#pragma once
#include <windows.h>

#include <cstdio>
#include <vector>

#include "game_call_counts.h"

// Frames left out of the figures: the device warms up, and the keys of the
// scenario arrive. The private bytes are taken once these have run.
inline constexpr int BenchWarmUpFrames = 5;

double MicrosecondsSince(const LARGE_INTEGER& start);

struct FrameFigures {
  double frameUs = 0;     // the frame from the game's own work to the end of Present
  double endSceneUs = 0;  // the EndScene call alone
  DeviceCallCounts frame, endScene;
  LONG allocations = 0, endSceneAllocations = 0;  // the library's heap allocations
};

// The process's private bytes now.
SIZE_T PrivateBytes();

// Run time so far of the driver's own threads in this process, which Windows
// calls cannot see: the software rasteriser's threads (llvmpipe) and Wine's
// Direct3D command thread. Read from Linux's /proc through Wine's Z: drive;
// false where that cannot be read (not under Wine, or no such threads).
struct DriverThreadTimes {
  unsigned long long rasteriserNs = 0;
  unsigned long long commandNs = 0;
};
bool ReadDriverThreadTimes(DriverThreadTimes* out);

// Writes the figures as "name=value" lines, one value per frame for each
// per-frame figure, comma-separated; the private bytes once the device had
// warmed up and at the end, and the process's memory peaks.
// With `driverFrames` > 0, also the driver threads' run time per frame over
// the `driverFrames` frames between `warmDriver` and `endDriver`.
void WriteBenchReport(FILE* file, const std::vector<FrameFigures>& frames, double createDeviceUs,
                      SIZE_T warmPrivateBytes, const DriverThreadTimes& warmDriver,
                      const DriverThreadTimes& endDriver, int driverFrames);
