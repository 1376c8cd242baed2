// A check of Wine itself, without kez.dll: loads a library that does nothing
// (kez_calls_before_detach.dll, never asked to count), creates a Direct3D 8
// device on a window, presents some frames, frees the library while the
// device lives, as a host that lets go of kez.dll does, and ends by returning
// from main. kez_exit_probe.dll, loaded first, appends "windowProcAtExit=..."
// to the report when its detach runs at process end; the program appends
// "freed=1" after the FreeLibrary.
//
// usage: kez_free_library_after_present.exe REPORT [FRAMES]
#include <windows.h>
#include <d3d8.h>

#include <cstdio>
#include <cstdlib>

#include "windowed_device.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int frames = argc > 2 ? atoi(argv[2]) : 10;
  const ExitWatch watch = LoadExitProbe();
  // The library freed below: it does nothing of its own.
  HMODULE idle = LoadLibraryA("kez_calls_before_detach.dll");
  if (!watch || !idle) return 3;

  HWND window = MakeFaultWindow("KezFreeLibraryAfterPresent", "free library after present");
  if (!window) return 4;
  watch(window, GetWindowLongPtrA(window, GWLP_WNDPROC), argv[1]);

  IDirect3DDevice8* device = nullptr;
  if (const int failed = MakeFaultDevice(window, &device)) return failed;
  PresentFrames(device, frames);
  const BOOL freed = FreeLibrary(idle);
  if (FILE* f = fopen(argv[1], "a")) {
    fprintf(f, "freed=%d\n", freed ? 1 : 0);
    fclose(f);
  }
  return 0;
}
