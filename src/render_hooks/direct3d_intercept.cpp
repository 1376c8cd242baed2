// The chain of replaced Direct3D 8 entry points: Direct3DCreate8 leads to
// CreateDevice, CreateDevice to EndScene and Reset. EndScene draws the overlay
// only at the end of a scene drawn into the back buffer. Each replacement calls
// what it replaced and returns that result unchanged; a replacement is never
// stored as its own previous entry, so a second object or device cannot make
// the chain call itself, and a redirection that gives back nothing never
// replaces an entry already kept. With nothing kept, a replacement refuses
// its call (E_FAIL, or no object) instead of calling through null.
#include "render_hooks/direct3d_intercept.h"

#include <array>
#include <cstring>

#include "attach/image_toolkit.h"
#include "console/screenshot.h"
#include "input/host_window_proc.h"
#include "overlay/overlay_frame.h"
#include "render_hooks/layout_size.h"
#include "render_hooks/scene_target.h"
#include "text/text_font.h"

namespace {

// The host window's title, kept shifted so it does not sit in the image as plain text.
constexpr unsigned char kTitleShift = 0x2B;
constexpr size_t kTitleLength = 8;

constexpr std::array<unsigned char, kTitleLength + 1> EncodeTitle(const char (&title)[kTitleLength + 1]) {
  std::array<unsigned char, kTitleLength + 1> encoded{};
  for (size_t i = 0; i < kTitleLength; ++i) {
    encoded[i] = static_cast<unsigned char>(static_cast<unsigned char>(title[i]) + kTitleShift);
  }
  return encoded;
}

constexpr auto kEncodedTitle = EncodeTitle("GTA3:KEZ");

void SetHostTitle(HWND window) {
  char title[kTitleLength + 1];
  std::memcpy(title, kEncodedTitle.data(), sizeof(title));
  // The length is taken again after each byte: a byte that decodes to NUL ends the title.
  for (size_t i = 0; i < std::strlen(title); ++i) {
    title[i] = static_cast<char>(static_cast<unsigned char>(title[i]) - kTitleShift);
  }
  SetWindowTextA(window, title);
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
  const LONG_PTR replaced =
      SetWindowLongPtrA(focusWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostWindowProc));
  KeepPrevious(previousWindowProc, reinterpret_cast<void*>(replaced),
               reinterpret_cast<const void*>(&HostWindowProc));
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
  TakeLayoutSize(device);

  textFont.BuildGlyphAtlas(device);
  textFont.CreateDeviceResources();
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE InterceptReset(IDirect3DDevice8* self,
                                         D3DPRESENT_PARAMETERS* presentation) {
  const ResetFn reset = previousReset;
  if (reset == nullptr) return E_FAIL;
  textFont.ReleaseDeviceResources();
  HRESULT result = reset(self, presentation);
  // A game changes its resolution through Reset: the overlay follows the new
  // back buffer. A failed Reset keeps the device's old one, and the old size.
  if (SUCCEEDED(result)) TakeLayoutSize(self);
  textFont.CreateDeviceResources();
  return result;
}

HRESULT STDMETHODCALLTYPE InterceptEndScene(IDirect3DDevice8* self) {
  const EndSceneFn endScene = previousEndScene;
  if (endScene == nullptr) return E_FAIL;
  // A scene the host draws into a texture of its own ends as it would without
  // the library: no overlay, and the overlay's animation does not step.
  if (!SceneTargetsBackBuffer(self)) return endScene(self);
  const HRESULT result = DrawOverlay(self);
  // A screenshot asked for since the last frame takes this one: the game's
  // picture with the overlay over it, before it is presented.
  TakeAskedScreenshots(self);
  return result;
}
