// The chain of replaced Direct3D 8 entry points: Direct3DCreate8 leads to
// CreateDevice, CreateDevice to EndScene, Reset and Release. EndScene draws
// the overlay only at the end of a scene drawn into the back buffer of the
// device the library took on last; Release lets that device go with the
// game's last reference (device_release.h). Each replacement calls
// what it replaced and returns that result unchanged; a replacement is never
// stored as its own previous entry, so a second object or device cannot make
// the chain call itself, and a redirection that gives back nothing never
// replaces an entry already kept. With nothing kept, a replacement refuses
// its call (E_FAIL, or no object) instead of calling through null.
#include "render_hooks/direct3d_intercept.h"

#include "attach/image_toolkit.h"
#include "console/screenshot.h"
#include "overlay/overlay_frame.h"
#include "render_hooks/device_release.h"
#include "render_hooks/host_window_subclass.h"
#include "render_hooks/layout_size.h"
#include "render_hooks/scene_target.h"
#include "text/text_font.h"

namespace {
void TakeOnDevice(IDirect3DDevice8* device) {
  textFont.BuildGlyphAtlas(device);
  textFont.CreateDeviceResources();
}
}  // namespace

IDirect3D8* WINAPI InterceptDirect3DCreate8(UINT sdkVersion) {
  if (previousDirect3DCreate8 == nullptr) return nullptr;
  IDirect3D8* d3d = previousDirect3DCreate8(sdkVersion);
  if (d3d == nullptr) return nullptr;
  void* replacement = reinterpret_cast<void*>(&InterceptCreateDevice);
  KeepPrevious(previousCreateDevice, RedirectInterfaceSlot(d3d, 0, replacement, kCreateDeviceSlot),
               replacement);
  return d3d;
}

HRESULT STDMETHODCALLTYPE InterceptCreateDevice(IDirect3D8* self, UINT adapter, D3DDEVTYPE type,
                                                HWND focusWindow, DWORD behaviorFlags,
                                                D3DPRESENT_PARAMETERS* presentation,
                                                IDirect3DDevice8** returnedDevice) {
  const CreateDeviceFn createDevice = previousCreateDevice;
  if (createDevice == nullptr) return E_FAIL;
  SubclassHostWindow(focusWindow);
  SetHostTitle(focusWindow);

  HRESULT result = createDevice(self, adapter, type, focusWindow, behaviorFlags, presentation,
                                returnedDevice);
  if (result != D3D_OK) return result;

  IDirect3DDevice8* device = *returnedDevice;
  hostWindow = focusWindow;
  capturedDevice = device;
  void* endScene = reinterpret_cast<void*>(&InterceptEndScene);
  KeepPrevious(previousEndScene, RedirectInterfaceSlot(device, 0, endScene, kEndSceneSlot), endScene);
  void* reset = reinterpret_cast<void*>(&InterceptReset);
  KeepPrevious(previousReset, RedirectInterfaceSlot(device, 0, reset, kResetSlot), reset);
  void* release = reinterpret_cast<void*>(&InterceptRelease);
  KeepPrevious(previousRelease, RedirectInterfaceSlot(device, 0, release, kReleaseSlot), release);
  TakeLayoutSize(device);

  // The library's objects move to the new device; an earlier device the game
  // still holds lets them go here, and goes on without the overlay.
  CountOwnReferences(device, true, &TakeOnDevice);
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE InterceptReset(IDirect3DDevice8* self,
                                         D3DPRESENT_PARAMETERS* presentation) {
  const ResetFn reset = previousReset;
  if (reset == nullptr) return E_FAIL;
  // A device the library does not draw on is reset as it would be without it.
  if (self != capturedDevice) return reset(self, presentation);
  CountOwnReferences(self, false, [](IDirect3DDevice8*) { textFont.ReleaseDeviceResources(); });
  HRESULT result = reset(self, presentation);
  // A game changes its resolution through Reset: the overlay follows the new
  // back buffer. A failed Reset keeps the device's old one, and the old size.
  if (SUCCEEDED(result)) TakeLayoutSize(self);
  CountOwnReferences(self, false, [](IDirect3DDevice8*) { textFont.CreateDeviceResources(); });
  return result;
}

HRESULT STDMETHODCALLTYPE InterceptEndScene(IDirect3DDevice8* self) {
  const EndSceneFn endScene = previousEndScene;
  if (endScene == nullptr) return E_FAIL;
  // Only the library's device carries its objects.
  if (self != capturedDevice) return endScene(self);
  // A scene the host draws into a texture of its own ends as it would without
  // the library: no overlay, and the overlay's animation does not step.
  if (!SceneTargetsBackBuffer(self)) return endScene(self);
  const HRESULT result = DrawOverlay(self);
  // A screenshot asked for since the last frame takes this one: the game's
  // picture with the overlay over it, before it is presented.
  TakeAskedScreenshots(self);
  return result;
}
