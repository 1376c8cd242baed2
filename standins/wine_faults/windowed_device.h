// What the programs that show a fault of Wine or a driver share: a window of
// their own, a windowed 640 x 480 Direct3D 8 device on it, frames presented,
// and kez_exit_probe.dll watching the window at process end.
#pragma once
#include <windows.h>
#include <d3d8.h>

// A 640 x 480 window of class `className`; null when none could be made.
inline HWND MakeFaultWindow(const char* className, const char* title) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  return CreateWindowA(className, title, WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                       wc.hInstance, nullptr);
}

// A windowed device on `window`: 0, or the exit status that says what failed
// (5: no Direct3D object, 6: no device).
inline int MakeFaultDevice(HWND window, IDirect3DDevice8** device) {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (!d3d) return 5;
  D3DPRESENT_PARAMETERS pp = {};
  pp.BackBufferWidth = 640;
  pp.BackBufferHeight = 480;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window;
  pp.Windowed = TRUE;
  const HRESULT made = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, device);
  d3d->Release();  // the device keeps its own reference
  return FAILED(made) ? 6 : 0;
}

// Loads kez_exit_probe.dll, whose WatchWindowAtExit(window, procedure,
// report) appends "windowProcAtExit=..." to the report when its detach runs at
// process end; null when it could not be loaded. Load it before the device, so
// that it detaches after the driver's libraries.
using ExitWatch = void (*)(HWND, LONG_PTR, const char*);
inline ExitWatch LoadExitProbe() {
  HMODULE probe = LoadLibraryA("kez_exit_probe.dll");
  return probe ? reinterpret_cast<ExitWatch>(reinterpret_cast<void*>(
                     GetProcAddress(probe, "WatchWindowAtExit")))
               : nullptr;
}

// Clears and presents `frames` frames, as a game's loop does.
inline void PresentFrames(IDirect3DDevice8* device, int frames) {
  for (int i = 0; i < frames; ++i) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080, 1.0f, 0);
    device->BeginScene();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }
}
