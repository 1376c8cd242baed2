// The entry points the library replaced, and what it captured from the host's
// Direct3D calls. Every field is null at load. The replaced entries are
// written once (or again with the same value); the window and device fields
// follow the game's window and device. All are read on the host's window or
// rendering thread.
#pragma once
#include <windows.h>
#include <d3d8.h>

using Direct3DCreate8Fn = IDirect3D8*(WINAPI*)(UINT sdkVersion);
using CreateDeviceFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3D8* self, UINT adapter, D3DDEVTYPE type,
                                                   HWND focusWindow, DWORD behaviorFlags,
                                                   D3DPRESENT_PARAMETERS* presentation,
                                                   IDirect3DDevice8** returnedDevice);
using ResetFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8* self,
                                            D3DPRESENT_PARAMETERS* presentation);
using ReleaseFn = ULONG(STDMETHODCALLTYPE*)(IDirect3DDevice8* self);
using EndSceneFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8* self);
using SetTransformFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8* self,
                                                   D3DTRANSFORMSTATETYPE state,
                                                   const D3DMATRIX* matrix);

// Function-table slots of the Direct3D 8 interfaces, IUnknown's three first.
inline constexpr int kCreateDeviceSlot = 15;      // IDirect3D8
inline constexpr int kReleaseSlot = 2;            // IDirect3DDevice8, as every IUnknown
inline constexpr int kResetSlot = 14;             // IDirect3DDevice8
inline constexpr int kCreateImageSurfaceSlot = 27;
inline constexpr int kGetFrontBufferSlot = 30;
inline constexpr int kEndSceneSlot = 35;
inline constexpr int kSetTransformSlot = 37;

extern Direct3DCreate8Fn previousDirect3DCreate8;
extern CreateDeviceFn previousCreateDevice;
extern EndSceneFn previousEndScene;
extern ResetFn previousReset;
extern SetTransformFn previousSetTransform;
extern ReleaseFn previousRelease;
extern WNDPROC previousWindowProc;
extern HWND subclassedWindow;  // the window that carries HostWindowProc; null: none
extern HWND hostWindow;
// The device the library draws on; borrowed: no reference taken. Null again
// once the game has let it go.
extern IDirect3DDevice8* capturedDevice;

// Takes what a redirection gave back as the entry a replacement forwards to,
// unless it is null (the slot could not be read, or held nothing) or the
// replacement itself (the slot was redirected before): either would put an
// entry that leads nowhere, or back into the replacement, over one already kept.
template <typename Fn>
void KeepPrevious(Fn& previous, void* returned, const void* replacement) {
  if (returned != nullptr && returned != replacement) previous = reinterpret_cast<Fn>(returned);
}
