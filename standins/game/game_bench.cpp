#include "game_bench.h"

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

double MicrosecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  // The product is formed in double, so a long interval cannot overflow an integer. At a 10 MHz
  // counter, 25000 counts give 2500 us.
  return 1e6 * static_cast<double>(now.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// Returns 0 when the query fails.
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
// Every figure goes through double and gets one decimal, counts too: draws of 3 and 4 come out as
// "draws=3.0,4.0". With no frames the line is still written, with nothing after the equals sign.
template <typename Get>
void WriteList(FILE* file, const char* name, const std::vector<FrameFigures>& frames, Get get) {
  fprintf(file, "%s=", name);
  for (size_t i = 0; i < frames.size(); ++i)
    fprintf(file, "%s%.1f", i ? "," : "", static_cast<double>(get(frames[i])));
  fputc('\n', file);
}

// A count twice: over the whole frame as `name`, inside EndScene as "endScene_" + `name`.
template <typename Count>
void WriteCounts(FILE* file, const char* name, const std::vector<FrameFigures>& frames,
                 Count DeviceCallCounts::*field) {
  WriteList(file, name, frames, [field](const FrameFigures& f) { return f.frame.*field; });
  // No newline here: WriteList carries on the same line, so "draws" becomes "endScene_draws=".
  fprintf(file, "endScene_");
  WriteList(file, name, frames, [field](const FrameFigures& f) { return f.endScene.*field; });
}
}  // namespace

// Adds up run time by thread name, so several threads of one kind share a total. When no driver
// thread is found the result is false, yet out->process still holds the threads that were read.
bool ReadDriverThreadTimes(DriverThreadTimes* out) {
  *out = {};
  if (!ReadProcessThreads(&out->process)) return false;
  bool any = false;
  for (const LinuxThread& t : out->process.threads) {
    const std::string& name = t.name;
    // rfind with position 0 can match only at the start of the name, which makes it a prefix test:
    // "llvmpipe-3" counts, a name with "llvmpipe" further in does not.
    unsigned long long* into = name.rfind("llvmpipe", 0) == 0        ? &out->rasteriserNs
                               : name.rfind("wined3d_cs", 0) == 0    ? &out->commandNs
                               : name.rfind("dxvk-", 0) == 0         ? &out->dxvkNs
                               : name.rfind("WSI swapchain", 0) == 0 ? &out->dxvkNs
                                                                     : nullptr;
    if (!into) continue;
    *into += t.runNs;
    any = true;
  }
  return any;
}

namespace {
// The processor time that timing a call takes itself: the thread's clock read
// before and after, and the performance counter read twice between them, as
// around EndScene, with nothing between. The median of many tries, in us.
double TimingOverheadUs() {
  // A static local, so the tries run once and later calls return the stored median. Where the
  // thread's clock cannot be read it is 0, and subtracting it changes nothing.
  static const double overhead = [] {
    std::vector<double> tries;
    for (int i = 0; i < 101; ++i) {
      ThreadClock before, after;
      if (!ReadThreadClockBefore(&before)) return 0.0;
      LARGE_INTEGER start;
      QueryPerformanceCounter(&start);
      // Called for its cost alone: it makes the second counter read, as the timing of a real call
      // does.
      MicrosecondsSince(start);
      ReadThreadClockAfter(&after);
      tries.push_back(static_cast<double>(after.cpuNs - before.cpuNs) / 1e3);
    }
    // Of 101 tries this puts the 51st smallest at index 50, so a few tries stretched by an
    // interruption do not shift the result.
    std::nth_element(tries.begin(), tries.begin() + tries.size() / 2, tries.end());
    return tries[tries.size() / 2];
  }();
  return overhead;
}
}  // namespace

void StartProbedCall(ProbeFigures* before, ThreadClock* clock) {
  TimingOverheadUs();  // measured once, before the first timed call
  // On Wine 8 the first performance-counter read after the frame's drawing
  // takes some 2 to 12 us more processor time than the next ones (the clock
  // would count that part of the wall-clock timing's first read): a read
  // whose value is not kept takes it before the clock starts.
  LARGE_INTEGER warm;
  QueryPerformanceCounter(&warm);
  ReadThreadClockBefore(clock);
  BenchProbes& p = ActiveProbes();
  // The table's totals run on from call to call, so they are copied here for EndProbedCall to
  // subtract.
  std::memcpy(before->ticks, p.ticks, sizeof before->ticks);
  std::memcpy(before->calls, p.calls, sizeof before->calls);
  // The time stamp is taken after the copies, to keep their time out of the probes.
  StartProbesAt(p, __rdtsc());
}

void EndProbedCall(const ProbeFigures& before, const ThreadClock& clock, FrameFigures* f) {
  BenchProbes& p = ActiveProbes();
  // Charges the stretch still open up to now, before the clock reads and subtractions below can
  // add to it.
  ChargeProbeAt(p, __rdtsc());
  ThreadClock after;
  // StartProbedCall does not report a failed clock read; cpuNs still being 0 shows it, provided
  // the caller passed a fresh ThreadClock.
  const bool clocked = ReadThreadClockAfter(&after) && clock.cpuNs != 0;
  // The probe figures do not depend on Linux's clock, so they are stored before the early return.
  for (int i = 0; i < ProbeSlots; ++i) {
    f->endSceneProbes.ticks[i] = p.ticks[i] - before.ticks[i];
    f->endSceneProbes.calls[i] = p.calls[i] - before.calls[i];
  }
  if (!clocked) return;
  // Set only with both reads good; WriteGameThread needs it on every frame. With 250000 ns between
  // the reads and an overhead of 1.5 us, the figure below is 248.5 us.
  f->clocked = true;
  // The reads' own share is taken out: what is left is the call's.
  f->endSceneCpuUs = static_cast<double>(after.cpuNs - clock.cpuNs) / 1e3 - TimingOverheadUs();
  f->endSceneCore = clock.core;
  // Compares the first and last core only: a thread moved away and back again counts as not moved.
  f->endSceneMoved = clock.core != after.core ? 1 : 0;
  f->endSceneWaits = after.voluntary - clock.voluntary;
  f->endScenePreempted = after.involuntary - clock.involuntary;
}

// The two clocks are read back to back so that they mark nearly the same moment;
// TicksPerMicrosecond relies on that.
ClockMark MarkClocks() {
  ClockMark mark;
  QueryPerformanceCounter(&mark.counter);
  mark.tsc = __rdtsc();
  return mark;
}

// Sets the time stamp's advance against the counter's: 3000000 ticks over 1000 us give 3000 per
// us. The further apart the marks, the less the small gap between the two reads matters.
double TicksPerMicrosecond(const ClockMark& from, const ClockMark& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const double us = 1e6 * static_cast<double>(to.counter.QuadPart - from.counter.QuadPart) /
                    static_cast<double>(frequency.QuadPart);
  return us > 0 ? static_cast<double>(to.tsc - from.tsc) / us : 0;
}

// The steps take effect one by one and are not undone: when a later one fails, allocation counting
// stays switched on although the result is false.
bool WatchLibrary(HMODULE library, bool shareProbes) {
  if (!CountLibraryAllocations(library)) return false;
  MODULEINFO info = {};
  if (!GetModuleInformation(GetCurrentProcess(), library, &info, sizeof info)) return false;
  // The image's address range is what tells the library's own calls from the game's.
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
  // The sections the image runs with, those marked discardable (its debug
  // information and relocations) left out: the writable ones (.data, .bss
  // and the runtime's own) are its static arrays. A section's name says too
  // little: one of more than eight characters (.eh_frame) is named "/N".
  const auto* base = reinterpret_cast<const BYTE*>(library);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (section->Characteristics & IMAGE_SCN_MEM_DISCARDABLE) continue;
    const bool writable = (section->Characteristics & IMAGE_SCN_MEM_WRITE) != 0;
    (writable ? memory.staticBytes : memory.imageBytes) += section->Misc.VirtualSize;
  }
  return memory;
}

namespace {
// Indexed by slot less FirstLibraryProbe, so the order must follow the library's slots. The
// assertion below catches a wrong count, not a wrong order.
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
  // Without a tick rate the times cannot be converted, so the calls are left out as well.
  if (ticksPerUs <= 0) return;
  fprintf(file, "ticksPerUs=%.3f\n", ticksPerUs);
  for (int slot = 0; slot < ProbeSlots; ++slot) {
    const char* name = ProbeName(slot);
    // One frame with a call or with ticks is enough to write the probe. Frames without it then
    // show 0, which keeps each position in the list tied to the same frame as in the other lists.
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

// The game thread inside EndScene, frame by frame, where Linux's clock was read.
void WriteGameThread(FILE* file, const std::vector<FrameFigures>& frames) {
  // A single frame without a clock reading drops the whole section, since a gap would otherwise
  // look like a real 0.
  bool clocked = !frames.empty();
  for (const FrameFigures& f : frames) clocked = clocked && f.clocked;
  if (!clocked) return;
  fprintf(file, "timingOverheadUs=%.3f\nendSceneCpuUs=", TimingOverheadUs());
  for (size_t i = 0; i < frames.size(); ++i)
    fprintf(file, "%s%.3f", i ? "," : "", frames[i].endSceneCpuUs);
  fputc('\n', file);
  WriteList(file, "endSceneCore", frames, [](const FrameFigures& f) { return f.endSceneCore; });
  WriteList(file, "endSceneMoved", frames, [](const FrameFigures& f) { return f.endSceneMoved; });
  WriteList(file, "endSceneWaits", frames, [](const FrameFigures& f) { return f.endSceneWaits; });
  WriteList(file, "endScenePreempted", frames,
            [](const FrameFigures& f) { return f.endScenePreempted; });
}

// Every thread of the process from the warm frame to the end (a thread made
// since counts from its start), one line each:
//   thread_<tid>_<name>=core,runUs,queueUs,slices,voluntary,involuntary,migrations,allowedCores,game
// core: where it last ran; allowedCores: a mask, core 0 the lowest bit; game: 1 for the game's thread.
void WriteThreads(FILE* file, const ProcessThreads& warm, const ProcessThreads& end) {
  for (const LinuxThread& t : end.threads) {
    // Stays all zero for a thread missing from the warm snapshot, so its full figures count. A
    // thread that ended before the last snapshot gets no line.
    LinuxThread from;
    for (const LinuxThread& w : warm.threads)
      if (w.tid == t.tid) from = w;
    // A counter can be lower at the end, for instance when its file could not be read then or the
    // thread id was reused. Unsigned subtraction would wrap to a huge number, so this gives 0.
    auto since = [](uint64_t now, uint64_t then) { return now >= then ? now - then : 0; };
    // Spaces, "=" and "," would break up the line, so they become "_": "WSI swapchain" is written
    // as "WSI_swapchain".
    std::string name = t.name;
    for (char& c : name)
      if (!(isalnum(static_cast<unsigned char>(c)) || c == '-')) c = '_';
    // The core mask is printed in decimal: cores 0 to 3 read as 15. The game's thread is the one
    // that took the end snapshot, so that snapshot must be read on the game's thread.
    fprintf(file, "thread_%ld_%s=%d,%.1f,%.1f,%llu,%llu,%llu,%llu,%llu,%d\n", t.tid, name.c_str(),
            t.core, static_cast<double>(since(t.runNs, from.runNs)) / 1e3,
            static_cast<double>(since(t.queueNs, from.queueNs)) / 1e3,
            static_cast<unsigned long long>(since(t.slices, from.slices)),
            static_cast<unsigned long long>(since(t.voluntary, from.voluntary)),
            static_cast<unsigned long long>(since(t.involuntary, from.involuntary)),
            static_cast<unsigned long long>(since(t.migrations, from.migrations)),
            static_cast<unsigned long long>(t.allowedCores), t.tid == end.gameTid ? 1 : 0);
  }
}

void WriteLibraryMemory(FILE* file, const char* when, const LibraryMemory& m) {
  fprintf(file, "%sLibraryHeapBytes=%lld\n", when, m.heap.liveBytes);
  fprintf(file, "%sLibraryHeapPeakBytes=%lld\n", when, m.heap.peakBytes);
  fprintf(file, "%sLibraryHeapUntracked=%ld\n", when, m.heap.untracked);
  fprintf(file, "%sLibraryTextureBytes=%llu\n", when, m.resources.textureBytes);
  fprintf(file, "%sLibraryVertexBufferBytes=%llu\n", when, m.resources.vertexBufferBytes);
  fprintf(file, "%sLibraryStateBlocks=%ld\n", when, m.resources.stateBlocks);
  fprintf(file, "%sLibraryStaticBytes=%llu\n", when, m.staticBytes);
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
  WriteCounts(file, "indexLocks", frames, &DeviceCallCounts::indexLocks);
  WriteCounts(file, "textureLocks", frames, &DeviceCallCounts::textureLocks);
  WriteCounts(file, "uploadBytes", frames, &DeviceCallCounts::uploadBytes);
  WriteCounts(file, "indexBytes", frames, &DeviceCallCounts::indexBytes);
  WriteList(file, "allocations", frames, [](const FrameFigures& f) { return f.allocations; });
  WriteList(file, "endScene_allocations", frames,
            [](const FrameFigures& f) { return f.endSceneAllocations; });
  if (totals.steadyFrom >= 0) {
    fprintf(file, "steadyFrom=%d\n", totals.steadyFrom);
    WriteList(file, "change", frames, [](const FrameFigures& f) { return f.change; });
  }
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
  WriteGameThread(file, frames);
  fprintf(file, "gameCore=%d\n", totals.gameCore);
  if (driverFrames > 0) {
    fprintf(file, "threadFrames=%d\n", driverFrames);
    WriteThreads(file, warmDriver.process, endDriver.process);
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
