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
  // Wine leaves PrivateUsage at 0; its commit charge is the private bytes.
  return memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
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

// The first argument of a process's command line, as Linux keeps it (Wine
// puts the program's Windows path there), or "" when it cannot be read.
std::string ReadProcFirstArgument(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  char text[MAX_PATH + 1] = {};
  const size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  return text;
}

// Wine opens files in its server, so /proc/self is the server's: this process
// is found instead as the newest one whose command name is this program's
// (Linux keeps 15 characters of it) and whose command line starts with this
// program's path: other checkouts' games may run beside it, one of ours not.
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
    if (_stricmp(ReadProcFirstArgument(std::string("Z:\\proc\\") + id + "\\cmdline").c_str(),
                 module) != 0)
      continue;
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
                               : comm.rfind("dxvk-", 0) == 0      ? &out->dxvkNs
                               : comm.rfind("WSI swapchain", 0) == 0 ? &out->dxvkNs
                                                                  : nullptr;
    if (!into) continue;
    // schedstat: time on a CPU, time waiting for one, timeslices; in ns.
    *into += strtoull(ReadProcLine(task + "schedstat").c_str(), nullptr, 10);
    any = true;
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return any;
}

void StartProbedCall(ProbeFigures* before) {
  BenchProbes& p = ActiveProbes();
  std::memcpy(before->ticks, p.ticks, sizeof before->ticks);
  std::memcpy(before->calls, p.calls, sizeof before->calls);
  StartProbesAt(p, __rdtsc());
}

void EndProbedCall(const ProbeFigures& before, ProbeFigures* during) {
  BenchProbes& p = ActiveProbes();
  ChargeProbeAt(p, __rdtsc());
  for (int i = 0; i < ProbeSlots; ++i) {
    during->ticks[i] = p.ticks[i] - before.ticks[i];
    during->calls[i] = p.calls[i] - before.calls[i];
  }
}

ClockMark MarkClocks() {
  ClockMark mark;
  QueryPerformanceCounter(&mark.counter);
  mark.tsc = __rdtsc();
  return mark;
}

double TicksPerMicrosecond(const ClockMark& from, const ClockMark& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const double us = 1e6 * static_cast<double>(to.counter.QuadPart - from.counter.QuadPart) /
                    static_cast<double>(frequency.QuadPart);
  return us > 0 ? static_cast<double>(to.tsc - from.tsc) / us : 0;
}

bool WatchLibrary(HMODULE library, bool shareProbes) {
  if (!CountLibraryAllocations(library)) return false;
  MODULEINFO info = {};
  if (!GetModuleInformation(GetCurrentProcess(), library, &info, sizeof info)) return false;
  AttributeResourcesTo(info.lpBaseOfDll, info.SizeOfImage);
  if (!shareProbes) return true;
  const auto probes = reinterpret_cast<BenchProbesExport>(
      reinterpret_cast<void*>(GetProcAddress(library, BenchProbesExportName)));
  if (!probes) return false;
  UseProbes(probes());
  return true;
}

LibraryMemory LibraryMemoryNow(HMODULE library) {
  LibraryMemory memory;
  memory.heap = LibraryHeap();
  memory.resources = LibraryResources();
  if (!library) return memory;
  // The sections the image runs with, its debug information left out.
  const auto* base = reinterpret_cast<const BYTE*>(library);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const char* name = reinterpret_cast<const char*>(section->Name);
    if (strncmp(name, ".debug", 6) == 0 || name[0] == '/') continue;  // "/N": a long debug name
    memory.imageBytes += section->Misc.VirtualSize;
  }
  return memory;
}

namespace {
const char* const libraryProbeNames[] = {"outside", "overlay", "nameTags", "measure",
                                         "corners", "frame",   "sceneTarget"};
static_assert(sizeof libraryProbeNames / sizeof libraryProbeNames[0] ==
              ProbeSlots - FirstLibraryProbe);

const char* ProbeName(int slot) {
  return slot >= FirstLibraryProbe ? libraryProbeNames[slot - FirstLibraryProbe]
                                   : DeviceProbeName(slot);
}

// Each probe that took a call inside EndScene in any frame: its time and its
// calls per frame.
void WriteProbes(FILE* file, const std::vector<FrameFigures>& frames, double ticksPerUs) {
  if (ticksPerUs <= 0) return;
  fprintf(file, "ticksPerUs=%.3f\n", ticksPerUs);
  for (int slot = 0; slot < ProbeSlots; ++slot) {
    const char* name = ProbeName(slot);
    bool used = false;
    for (const FrameFigures& f : frames)
      used = used || f.endSceneProbes.calls[slot] != 0 || f.endSceneProbes.ticks[slot] != 0;
    if (!name || !used) continue;
    fprintf(file, "probeUs_%s=", name);
    for (size_t i = 0; i < frames.size(); ++i)
      fprintf(file, "%s%.3f", i ? "," : "",
              static_cast<double>(frames[i].endSceneProbes.ticks[slot]) / ticksPerUs);
    fprintf(file, "\nprobeCalls_%s=", name);
    for (size_t i = 0; i < frames.size(); ++i)
      fprintf(file, "%s%u", i ? "," : "", frames[i].endSceneProbes.calls[slot]);
    fputc('\n', file);
  }
}

void WriteLibraryMemory(FILE* file, const char* when, const LibraryMemory& m) {
  fprintf(file, "%sLibraryHeapBytes=%lld\n", when, m.heap.liveBytes);
  fprintf(file, "%sLibraryHeapPeakBytes=%lld\n", when, m.heap.peakBytes);
  fprintf(file, "%sLibraryHeapUntracked=%ld\n", when, m.heap.untracked);
  fprintf(file, "%sLibraryTextureBytes=%llu\n", when, m.resources.textureBytes);
  fprintf(file, "%sLibraryVertexBufferBytes=%llu\n", when, m.resources.vertexBufferBytes);
  fprintf(file, "%sLibraryStateBlocks=%ld\n", when, m.resources.stateBlocks);
  fprintf(file, "%sLibraryImageBytes=%llu\n", when, m.imageBytes);
}
}  // namespace

void WriteBenchReport(FILE* file, const std::vector<FrameFigures>& frames,
                      const BenchTotals& totals) {
  if (!file) return;
  const double createDeviceUs = totals.createDeviceUs;
  const SIZE_T warmPrivateBytes = totals.warmPrivateBytes;
  const DriverThreadTimes& warmDriver = totals.warmDriver;
  const DriverThreadTimes& endDriver = totals.endDriver;
  const int driverFrames = totals.driverFrames;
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
    if (endDriver.dxvkNs >= warmDriver.dxvkNs)
      fprintf(file, "driverDxvkUs=%.1f\n",
              static_cast<double>(endDriver.dxvkNs - warmDriver.dxvkNs) / 1e3 / frames);
  }
  WriteProbes(file, frames, totals.ticksPerUs);
  if (totals.libraryLoaded) {
    WriteLibraryMemory(file, "warm", totals.warmLibrary);
    WriteLibraryMemory(file, "end", totals.endLibrary);
  }
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    fprintf(file, "peakPrivateBytes=%lu\n", static_cast<unsigned long>(memory.PeakPagefileUsage));
    fprintf(file, "privateBytes=%lu\n", static_cast<unsigned long>(PrivateBytes()));
    fprintf(file, "peakWorkingSetBytes=%lu\n",
            static_cast<unsigned long>(memory.PeakWorkingSetSize));
  }
  fflush(file);
}
