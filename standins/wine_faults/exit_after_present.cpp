// A check of Wine itself, without kez.dll: creates a Direct3D 8 device on a
// window, presents some frames and ends the process with ExitProcess while the
// device lives, as a game's "exit" does. kez_exit_probe.dll, loaded first,
// appends "windowProcAtExit=..." to the report when its detach runs.
//
// With Wine 8's Direct3D command thread on (CSMT, its default), about one run
// in eight dies during the exit, often before the DLLs' detach: the process
// ends with a signal and the report stays empty. With CSMT off every run ends
// cleanly. Without Present, or without a device, every run ends cleanly too.
//
// usage: kez_exit_after_present.exe REPORT [FRAMES]
#include <windows.h>
#include <d3d8.h>

#include <cstdlib>

#include "windowed_device.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int frames = argc > 2 ? atoi(argv[2]) : 10;
  const ExitWatch watch = LoadExitProbe();
  if (!watch) return 3;

  HWND window = MakeFaultWindow("KezExitAfterPresent", "exit after present");
  if (!window) return 4;
  watch(window, GetWindowLongPtrA(window, GWLP_WNDPROC), argv[1]);

  IDirect3DDevice8* device = nullptr;
  if (const int failed = MakeFaultDevice(window, &device)) return failed;
  PresentFrames(device, frames);
  ExitProcess(0);
}
