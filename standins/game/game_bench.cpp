#include "game_bench.h"

#include <psapi.h>

#include <cstdlib>
#include <cstring>
#include <string>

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
// The first line of a small /proc file, or "" when it cannot be read.
std::string ReadProcLine(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  char text[128] = {};
  const size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  return std::string(text, strcspn(text, "\n"));
}

// Wine opens files in its server, so /proc/self is the server's: this process
// is found instead as the newest one whose command name is this program's
// (Linux keeps 15 characters of it). The benchmark runs one game at a time.
std::string OwnLinuxPid() {
  char module[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module, sizeof module);
  const char* slash = strrchr(module, '\\');
  const std::string name = std::string(slash ? slash + 1 : module).substr(0, 15);
  std::string newest;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA("Z:\\proc\\*", &found);
  if (h == INVALID_HANDLE_VALUE) return "";
  do {
    const char* id = found.cFileName;
    if (id[0] < '1' || id[0] > '9' || strspn(id, "0123456789") != strlen(id)) continue;
    if (ReadProcLine(std::string("Z:\\proc\\") + id + "\\comm") != name) continue;
    if (newest.empty() || strtoul(id, nullptr, 10) > strtoul(newest.c_str(), nullptr, 10))
      newest = id;
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return newest;
}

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

bool ReadDriverThreadTimes(DriverThreadTimes* out) {
  *out = {};
  static const std::string pid = OwnLinuxPid();
  if (pid.empty()) return false;
  const std::string tasks = "Z:\\proc\\" + pid + "\\task\\";
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((tasks + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool any = false;
  do {
    if (found.cFileName[0] == '.') continue;
    const std::string task = tasks + found.cFileName + "\\";
    const std::string comm = ReadProcLine(task + "comm");
    unsigned long long* into = comm.rfind("llvmpipe", 0) == 0     ? &out->rasteriserNs
                               : comm.rfind("wined3d_cs", 0) == 0 ? &out->commandNs
                                                                  : nullptr;
    if (!into) continue;
    // schedstat: time on a CPU, time waiting for one, timeslices; in ns.
    *into += strtoull(ReadProcLine(task + "schedstat").c_str(), nullptr, 10);
    any = true;
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return any;
}

void WriteBenchReport(FILE* file, const std::vector<FrameFigures>& frames, double createDeviceUs,
                      SIZE_T warmPrivateBytes, const DriverThreadTimes& warmDriver,
                      const DriverThreadTimes& endDriver, int driverFrames) {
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
  if (driverFrames > 0 && endDriver.rasteriserNs >= warmDriver.rasteriserNs &&
      endDriver.commandNs >= warmDriver.commandNs) {
    const double frames = driverFrames;
    fprintf(file, "driverRasteriserUs=%.1f\n",
            static_cast<double>(endDriver.rasteriserNs - warmDriver.rasteriserNs) / 1e3 / frames);
    fprintf(file, "driverCommandUs=%.1f\n",
            static_cast<double>(endDriver.commandNs - warmDriver.commandNs) / 1e3 / frames);
  }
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
