// A small library that appends to the stand-in game's report, when its
// detach runs at process end, how many device calls the game had counted by
// then. The game loads two copies of it: kez_calls_before_detach.dll right
// after kez.dll and kez_calls_after_detach.dll before it. The loader detaches
// libraries in the reverse order of their start, so the first copy's count is
// taken just before kez.dll's detach, teardown included, and the second's
// just after: equal counts mean that kez.dll called nothing of the device
// while it was let go of at process end.
#include <windows.h>

#include <cstdio>

namespace {
unsigned long (*deviceCalls)() = nullptr;
char label[64] = "";
char reportPath[MAX_PATH] = "";
}  // namespace

// `calls` gives the game's count so far; `name` is the report line's name.
extern "C" __declspec(dllexport) void CountDeviceCallsAtDetach(unsigned long (*calls)(),
                                                               const char* name,
                                                               const char* report) {
  deviceCalls = calls;
  lstrcpynA(label, name, sizeof label);
  lstrcpynA(reportPath, report, sizeof reportPath);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_DETACH || !deviceCalls || !reportPath[0]) return TRUE;
  if (FILE* f = fopen(reportPath, "a")) {
    fprintf(f, "%s=%lu\n", label, deviceCalls());
    fclose(f);
  }
  return TRUE;
}
