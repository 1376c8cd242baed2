#include "game_bench.h"

#include <psapi.h>

double MicrosecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return 1e6 * static_cast<double>(now.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

SIZE_T PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof memory;
  if (!GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory))
    return 0;
  return memory.PrivateUsage;
}

namespace {
template <typename Get>
void WriteList(FILE* file, const char* name, const std::vector<FrameFigures>& frames, Get get) {
  fprintf(file, "%s=", name);
  for (size_t i = 0; i < frames.size(); ++i)
    fprintf(file, "%s%.1f", i ? "," : "", static_cast<double>(get(frames[i])));
  fputc('\n', file);
}

// A count twice: over the whole frame as `name`, inside EndScene as "endScene_" + `name`.
void WriteCounts(FILE* file, const char* name, const std::vector<FrameFigures>& frames,
                 LONG DeviceCallCounts::*field) {
  WriteList(file, name, frames, [field](const FrameFigures& f) { return f.frame.*field; });
  fprintf(file, "endScene_");
  WriteList(file, name, frames, [field](const FrameFigures& f) { return f.endScene.*field; });
}
}  // namespace

void WriteBenchReport(FILE* file, const std::vector<FrameFigures>& frames, double createDeviceUs,
                      SIZE_T warmPrivateBytes) {
  if (!file) return;
  WriteList(file, "frameUs", frames, [](const FrameFigures& f) { return f.frameUs; });
  WriteList(file, "endSceneUs", frames, [](const FrameFigures& f) { return f.endSceneUs; });
  WriteCounts(file, "draws", frames, &DeviceCallCounts::draws);
  WriteCounts(file, "applies", frames, &DeviceCallCounts::applies);
  WriteCounts(file, "captures", frames, &DeviceCallCounts::captures);
  WriteCounts(file, "discardLocks", frames, &DeviceCallCounts::discardLocks);
  WriteCounts(file, "noOverwriteLocks", frames, &DeviceCallCounts::noOverwriteLocks);
  WriteCounts(file, "plainLocks", frames, &DeviceCallCounts::plainLocks);
  WriteList(file, "allocations", frames, [](const FrameFigures& f) { return f.allocations; });
  WriteList(file, "endScene_allocations", frames,
            [](const FrameFigures& f) { return f.endSceneAllocations; });
  fprintf(file, "createDeviceUs=%.1f\n", createDeviceUs);
  fprintf(file, "warmPrivateBytes=%lu\n", static_cast<unsigned long>(warmPrivateBytes));
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    fprintf(file, "peakPrivateBytes=%lu\n", static_cast<unsigned long>(memory.PeakPagefileUsage));
    fprintf(file, "privateBytes=%lu\n", static_cast<unsigned long>(memory.PrivateUsage));
    fprintf(file, "peakWorkingSetBytes=%lu\n",
            static_cast<unsigned long>(memory.PeakWorkingSetSize));
  }
  fflush(file);
}
