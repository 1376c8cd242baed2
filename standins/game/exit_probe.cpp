// A small library the stand-in game imports, so that the loader starts it
// before kez.dll, whether the game loads kez.dll itself or the client loads it
// into the suspended game. The loader detaches libraries in the reverse order
// of their start, so this one's detach runs after kez.dll's, at process end,
// whether the game returned or a command ended it: it records whether the game
// window has its own procedure back.
#include <windows.h>

#include <cstdio>

namespace {
HWND watchedWindow = nullptr;
LONG_PTR ownProcedure = 0;
char reportPath[MAX_PATH] = "";
}  // namespace

extern "C" __declspec(dllexport) void WatchWindowAtExit(HWND window, LONG_PTR procedure,
                                                        const char* report) {
  watchedWindow = window;
  ownProcedure = procedure;
  lstrcpynA(reportPath, report, sizeof reportPath);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_DETACH || !watchedWindow || !reportPath[0]) return TRUE;
  const char* state = "gone";
  if (IsWindow(watchedWindow))
    state = GetWindowLongPtrA(watchedWindow, GWLP_WNDPROC) == ownProcedure ? "own" : "other";
  if (FILE* f = fopen(reportPath, "a")) {
    fprintf(f, "windowProcAtExit=%s\n", state);
    fclose(f);
  }
  return TRUE;
}
