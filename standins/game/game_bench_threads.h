// The benchmark's view of threads as Linux sees them. Under 64-bit Wine a
// Windows thread is a Linux thread, and the game may make Linux's own system
// calls: its thread's processor time to the nanosecond (GetThreadTimes ticks
// in 10 ms steps under Wine, and QueryThreadCycleTime gives 0), the core it
// runs on, its switches, and every thread of its process with where it ran,
// how long it ran and waited for a core, and how often it was moved. It also
// places the threads: the game's alone on one core, the others off it.
//
// The 32-bit build runs under emulation here: nothing is read there, and
// every function says so.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The calling thread's clock: its processor time, and its switches so far.
struct ThreadClock {
  uint64_t cpuNs = 0;
  int64_t voluntary = 0;    // switches because it waited
  int64_t involuntary = 0;  // switches because another thread took its core
  int core = -1;            // the core it was on when read
};

// Before a timed call: the switches and core first, the processor time last.
bool ReadThreadClockBefore(ThreadClock* clock);
// After it: the processor time first.
bool ReadThreadClockAfter(ThreadClock* clock);

// One thread of the game's process, from /proc/<pid>/task/<tid>.
struct LinuxThread {
  long tid = 0;
  std::string name;  // its comm: "wined3d_cs", "llvmpipe-0", "dxvk-cs", ...
  int core = -1;     // the core it last ran on
  uint64_t runNs = 0, queueNs = 0, slices = 0;  // on a core, waiting for one, times run
  uint64_t voluntary = 0, involuntary = 0, migrations = 0;
  uint64_t allowedCores = 0;  // a mask, core 0 the lowest bit
};

struct ProcessThreads {
  long gameTid = 0;  // the thread that read them
  std::vector<LinuxThread> threads;
};

// Every thread of this process now; false where Linux cannot be asked.
bool ReadProcessThreads(ProcessThreads* out);

// With KEZ_BENCH_GAME_CORE=N in the environment: before frame 0 the calling
// thread (the game's) is kept to core N and every other thread of the process
// to the cores it was allowed but N; until the warm-up ends, threads made
// since are moved off N too. Returns the game's core, or -1 when nothing is placed.
int PlaceBenchThreads(int frame, int warmUpFrames);
