// kez_exit_probe.dll, imported by the stand-in game (exit_probe.cpp).
#pragma once
#include <windows.h>

// At process end, appends "windowProcAtExit=own", "other" or "gone" to the
// report file: whether `window` has `procedure` back.
extern "C" __declspec(dllimport) void WatchWindowAtExit(HWND window, LONG_PTR procedure,
                                                        const char* report);
