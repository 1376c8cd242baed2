#include "game_bench_threads.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
namespace {
// Linux's system calls on x86-64, made straight from the game: Wine runs a
// 64-bit program's threads as Linux threads and does not stand between them.
enum : long long {
  SysRead = 0,
  SysOpen = 2,
  SysClose = 3,
  SysGetPid = 39,
  SysGetRusage = 98,
  SysGetTid = 186,
  SysSchedSetAffinity = 203,
  SysSchedGetAffinity = 204,
  SysGetDents64 = 217,
  SysClockGetTime = 228,
  SysGetCpu = 309,
};
constexpr long long ClockThreadCpuTime = 3;
constexpr long long RusageThread = 1;
constexpr long long OpenReadOnlyDirectory = 0200000;  // O_RDONLY | O_DIRECTORY

long long LinuxCall(long long number, long long a = 0, long long b = 0, long long c = 0) {
  long long result;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(a), "S"(b), "d"(c)
               : "rcx", "r11", "memory");
  return result;
}

template <typename T>
long long Address(T* p) {
  return static_cast<long long>(reinterpret_cast<uintptr_t>(p));
}

struct LinuxTimespec {
  long long seconds, nanoseconds;
};

// struct rusage: two timevals, then fourteen longs; the switches are the last two.
struct LinuxRusage {
  long long times[4];
  long long counts[12];
  long long voluntarySwitches, involuntarySwitches;
};

void ReadSwitchesAndCore(ThreadClock* clock) {
  LinuxRusage usage = {};
  if (LinuxCall(SysGetRusage, RusageThread, Address(&usage)) == 0) {
    clock->voluntary = usage.voluntarySwitches;
    clock->involuntary = usage.involuntarySwitches;
  }
  unsigned core = 0, node = 0;
  clock->core = LinuxCall(SysGetCpu, Address(&core), Address(&node), 0) == 0
                    ? static_cast<int>(core)
                    : -1;
}

bool ReadCpuTime(ThreadClock* clock) {
  LinuxTimespec t = {};
  if (LinuxCall(SysClockGetTime, ClockThreadCpuTime, Address(&t)) != 0) return false;
  clock->cpuNs = static_cast<uint64_t>(t.seconds) * 1000000000ull +
                 static_cast<uint64_t>(t.nanoseconds);
  return true;
}

// A small /proc file, whole (up to the buffer), NUL-terminated; its length or -1.
long long ReadLinuxFile(const std::string& path, char* text, size_t size) {
  const long long fd = LinuxCall(SysOpen, Address(path.c_str()), 0, 0);
  if (fd < 0) return -1;
  size_t n = 0;
  while (n + 1 < size) {
    const long long got = LinuxCall(SysRead, fd, Address(text + n),
                                    static_cast<long long>(size - 1 - n));
    if (got <= 0) break;
    n += static_cast<size_t>(got);
  }
  LinuxCall(SysClose, fd);
  text[n] = 0;
  return static_cast<long long>(n);
}

// The thread ids of a process, from /proc/<pid>/task.
std::vector<long> TaskIds(long long pid) {
  std::vector<long> ids;
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  const long long fd = LinuxCall(SysOpen, Address(folder.c_str()), OpenReadOnlyDirectory, 0);
  if (fd < 0) return ids;
  alignas(8) char entries[4096];
  for (;;) {
    const long long got = LinuxCall(SysGetDents64, fd, Address(entries), sizeof entries);
    if (got <= 0) break;
    // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
    for (long long at = 0; at < got;) {
      uint16_t length;
      memcpy(&length, entries + at + 16, sizeof length);
      const char* name = entries + at + 19;
      if (name[0] >= '1' && name[0] <= '9') ids.push_back(strtol(name, nullptr, 10));
      at += length;
    }
  }
  LinuxCall(SysClose, fd);
  return ids;
}

// The value after "key" (and any spaces, colons and tabs) in `text`; 0 when absent.
uint64_t ValueAfter(const char* text, const char* key) {
  const char* at = strstr(text, key);
  if (!at) return 0;
  at += strlen(key);
  at += strspn(at, " \t:");
  return strtoull(at, nullptr, 10);
}

uint64_t AllowedCores(long tid) {
  uint64_t mask = 0;
  return LinuxCall(SysSchedGetAffinity, tid, sizeof mask, Address(&mask)) > 0 ? mask : 0;
}

bool ReadThread(long long pid, long tid, LinuxThread* t) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/";
  char text[4096];
  t->tid = tid;
  if (ReadLinuxFile(task + "comm", text, sizeof text) <= 0) return false;
  t->name.assign(text, strcspn(text, "\n"));
  // stat: "pid (comm) state ..."; the comm may hold spaces and brackets, so
  // the fields are counted from the last ')': field 3 comes after it, and
  // field 39 is the core it last ran on.
  if (ReadLinuxFile(task + "stat", text, sizeof text) > 0) {
    const char* at = strrchr(text, ')');
    for (int field = 2; at && field < 39; ++field) at = strchr(at + 1, ' ');
    if (at) t->core = atoi(at + 1);
  }
  // schedstat: time on a core, time waiting for one (ns), times run.
  if (ReadLinuxFile(task + "schedstat", text, sizeof text) > 0) {
    char* end = nullptr;
    t->runNs = strtoull(text, &end, 10);
    t->queueNs = strtoull(end, &end, 10);
    t->slices = strtoull(end, &end, 10);
  }
  if (ReadLinuxFile(task + "status", text, sizeof text) > 0) {
    t->voluntary = ValueAfter(text, "\nvoluntary_ctxt_switches");
    t->involuntary = ValueAfter(text, "\nnonvoluntary_ctxt_switches");
  }
  if (ReadLinuxFile(task + "sched", text, sizeof text) > 0)
    t->migrations = ValueAfter(text, "se.nr_migrations");
  t->allowedCores = AllowedCores(tid);
  return true;
}

bool KeepTo(long tid, uint64_t mask) {
  return LinuxCall(SysSchedSetAffinity, tid, sizeof mask, Address(&mask)) == 0;
}
}  // namespace

bool ReadThreadClockBefore(ThreadClock* clock) {
  ReadSwitchesAndCore(clock);
  return ReadCpuTime(clock);
}

bool ReadThreadClockAfter(ThreadClock* clock) {
  const bool ok = ReadCpuTime(clock);
  ReadSwitchesAndCore(clock);
  return ok;
}

bool ReadProcessThreads(ProcessThreads* out) {
  *out = {};
  const long long pid = LinuxCall(SysGetPid);
  out->gameTid = static_cast<long>(LinuxCall(SysGetTid));
  for (long tid : TaskIds(pid)) {
    LinuxThread t;
    if (ReadThread(pid, tid, &t)) out->threads.push_back(t);
  }
  return !out->threads.empty();
}

int PlaceBenchThreads(int frame, int warmUpFrames) {
  static int gameCore = -1;
  static uint64_t othersMask = 0;
  if (frame == 0) {
    const char* wanted = getenv("KEZ_BENCH_GAME_CORE");
    if (!wanted || !*wanted) return -1;
    const int core = atoi(wanted);
    const long self = static_cast<long>(LinuxCall(SysGetTid));
    // The cores this process was given, less the game's, take the rest.
    const uint64_t given = AllowedCores(self) | (core >= 0 && core < 64 ? 1ull << core : 0);
    othersMask = given & ~(1ull << core);
    if (core < 0 || core >= 64 || !othersMask || !KeepTo(self, 1ull << core)) return -1;
    gameCore = core;
  }
  if (gameCore < 0 || frame > warmUpFrames) return gameCore;
  const long long pid = LinuxCall(SysGetPid);
  const long self = static_cast<long>(LinuxCall(SysGetTid));
  for (long tid : TaskIds(pid))
    if (tid != self && (AllowedCores(tid) & (1ull << gameCore))) KeepTo(tid, othersMask);
  return gameCore;
}

#else
bool ReadThreadClockBefore(ThreadClock*) { return false; }
bool ReadThreadClockAfter(ThreadClock*) { return false; }
bool ReadProcessThreads(ProcessThreads* out) {
  *out = {};
  return false;
}
int PlaceBenchThreads(int, int) { return -1; }
#endif
