// What the stand-in game measures for the benchmark: the time of each frame
// from its own work to the end of Present, the time of its EndScene call
// (where an attached library draws its overlay) and where that time went,
// probe by probe (the device's functions; with the bench build of the
// library, its phases too), the calls made through its device and the
// library's heap allocations, in the whole frame and inside EndScene, the
// driver's threads' run time, the game thread's own processor time inside
// EndScene and where every thread of the process ran, and the library's and
// the process's memory.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "game_bench_threads.h"
#include "game_call_counts.h"
#include "game_library_allocations.h"

// Frames left out of the figures: the device warms up, and the keys of the
// scenario arrive. The private bytes are taken once these have run.
inline constexpr int BenchWarmUpFrames = 5;

double MicrosecondsSince(const LARGE_INTEGER& start);

// The probes' ticks and calls over one call.
struct ProbeFigures {
  uint64_t ticks[ProbeSlots] = {};
  uint32_t calls[ProbeSlots] = {};
};

struct FrameFigures {
  double frameUs = 0;     // the frame from the game's own work to the end of Present
  double endSceneUs = 0;  // the EndScene call alone
  DeviceCallCounts frame, endScene;
  LONG allocations = 0, endSceneAllocations = 0;  // the library's heap allocations
  ProbeFigures endSceneProbes;                    // where EndScene's time went
  // The game thread inside EndScene, from Linux (where `clocked`): its own
  // processor time, the core it started on, whether it was moved, and how
  // often it waited or lost its core to another thread.
  bool clocked = false;
  double endSceneCpuUs = 0;
  int endSceneCore = -1, endSceneMoved = 0;
  int64_t endSceneWaits = 0, endScenePreempted = 0;
  int change = 0;  // what the steady changes did before the frame (game_steady.h)
};

// Around the game's EndScene call, outside its wall-clock timing: the probes'
// figures and the thread's clock before it, and what it added. Every probe's
// time inside the call is charged to one slot, what no probe took to
// OutsideProbe.
void StartProbedCall(ProbeFigures* before, ThreadClock* clock);
void EndProbedCall(const ProbeFigures& before, const ThreadClock& clock, FrameFigures* f);

// The processor's time stamp and the performance counter, taken together.
struct ClockMark {
  uint64_t tsc = 0;
  LARGE_INTEGER counter = {};
};
ClockMark MarkClocks();
// Time stamp ticks per microsecond between two marks; 0 when none passed.
double TicksPerMicrosecond(const ClockMark& from, const ClockMark& to);

// The process's private bytes now.
SIZE_T PrivateBytes();

// Run time so far of the driver's own threads in this process, which Windows
// calls cannot see: the software rasteriser's threads (llvmpipe), Wine's
// Direct3D command thread, and DXVK's own threads; and every thread of the
// process as Linux sees it. False where that cannot be read (not under
// 64-bit Wine, or no such threads).
struct DriverThreadTimes {
  unsigned long long rasteriserNs = 0;
  unsigned long long commandNs = 0;
  unsigned long long dxvkNs = 0;  // dxvk-* and the Vulkan driver's WSI swapchain threads
  ProcessThreads process;
};
bool ReadDriverThreadTimes(DriverThreadTimes* out);

// The library's own memory: its heap, the device resources it made, its
// static arrays (the image's writable sections, .data and .bss) and the rest
// of its image (code and constant tables).
struct LibraryMemory {
  LibraryHeapFigures heap;
  ResourceFigures resources;
  unsigned long long staticBytes = 0;
  unsigned long long imageBytes = 0;
};
LibraryMemory LibraryMemoryNow(HMODULE library);

// Counts the library's heap allocations, takes the device resources made
// from its code as its own, and with `shareProbes` has the device's wrappers
// charge the bench library's probe table. False when one of these fails.
bool WatchLibrary(HMODULE library, bool shareProbes);

struct BenchTotals {
  double createDeviceUs = 0;
  SIZE_T warmPrivateBytes = 0;
  // The driver threads' run time between the warm frame and the end, over
  // `driverFrames` frames; none when 0.
  DriverThreadTimes warmDriver, endDriver;
  int driverFrames = 0;
  double ticksPerUs = 0;
  int gameCore = -1;  // the core the game's thread was kept to; -1: not placed
  bool libraryLoaded = false;
  LibraryMemory warmLibrary, endLibrary;
  int steadyFrom = -1;  // the first frame of the steady changes; -1: none
};

// Writes the figures as "name=value" lines, one value per frame for each
// per-frame figure, comma-separated; the private bytes once the device had
// warmed up and at the end, and the process's memory peaks. With steady
// changes, "steadyFrom" and per frame "change" (a SteadyChange's bits).
void WriteBenchReport(FILE* file, const std::vector<FrameFigures>& frames,
                      const BenchTotals& totals);
