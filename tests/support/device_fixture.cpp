#include "device_fixture.h"

#include <cstdlib>
#include <cstring>

namespace {
LRESULT CALLBACK PlainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

HWND CreateTestWindow(const char* title, UINT width, UINT height) {
  static ATOM atom = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PlainWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KezTestWindow";
    return RegisterClassA(&wc);
  }();
  (void)atom;
  RECT r = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  return CreateWindowA("KezTestWindow", title, WS_OVERLAPPEDWINDOW, 0, 0,
                       r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                       GetModuleHandleA(nullptr), nullptr);
}

D3DPRESENT_PARAMETERS TestPresentParameters(HWND window, UINT width, UINT height, bool windowed) {
  D3DPRESENT_PARAMETERS pp = {};
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window;
  pp.Windowed = windowed ? TRUE : FALSE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  return pp;
}

D3DPRESENT_PARAMETERS DeviceTest::PresentParameters() const {
  return TestPresentParameters(window, kWidth, kHeight);
}

DWORD TestVertexProcessing() {
  // Wine's Direct3D maps a vertex buffer of a device that processes vertices
  // in software another way than one of a device that processes them in
  // hardware: a test run can ask for the second.
  char value[16] = "";
  const DWORD n = GetEnvironmentVariableA("KEZ_TEST_VERTEX_PROCESSING", value, sizeof value);
  return n != 0 && n < sizeof value && std::strcmp(value, "hardware") == 0
             ? D3DCREATE_HARDWARE_VERTEXPROCESSING
             : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
}

void DeviceTest::SetUp() {
  window = CreateTestWindow("kez device test", kWidth, kHeight);
  ASSERT_NE(window, nullptr) << "no test window";
  d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr) << "Direct3DCreate8 failed: no Direct3D 8 here";
  D3DPRESENT_PARAMETERS pp = PresentParameters();
  HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                 TestVertexProcessing(), &pp, &device);
  ASSERT_EQ(hr, D3D_OK) << "CreateDevice failed: a real device is required (run under scripts/test)";
  ASSERT_NE(device, nullptr);
}

// Waits until the device has carried out every command given so far: a
// read-back of one pixel cannot complete before them. DXVK hands the last
// frame's draws to lavapipe when the device is released and does not wait
// for them; lavapipe may still be compiling a shader for one of them when
// the process ends, and LLVM's exit-time teardown under that thread kills
// the process after its tests have passed.
void DeviceTest::FinishDeviceWork() {
  IDirect3DSurface8* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) return;
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  IDirect3DSurface8* pixel = nullptr;
  if (SUCCEEDED(device->CreateImageSurface(1, 1, desc.Format, &pixel))) {
    const RECT first = {0, 0, 1, 1};
    const POINT at = {0, 0};
    device->CopyRects(back, &first, 1, pixel, &at);
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(pixel->LockRect(&locked, nullptr, D3DLOCK_READONLY))) pixel->UnlockRect();
    pixel->Release();
  }
  back->Release();
}

void DeviceTest::TearDown() {
  if (device) FinishDeviceWork();
  if (device) device->Release();
  if (d3d) d3d->Release();
  if (window) DestroyWindow(window);
  device = nullptr;
  d3d = nullptr;
  window = nullptr;
}

void DeviceTest::BeginFrame(D3DCOLOR colour) {
  // Each frame is presented, as a game's are, before the next one starts.
  // DXVK gives back the descriptor sets of a frame's draws only when the
  // frame is presented; lavapipe maps one page per set, and a process that
  // draws some 65,000 draws with changing textures without a Present runs
  // out of mappings (the kernel's vm.max_map_count) and dies inside
  // vkAllocateDescriptorSets. standins/wine_faults/frames_without_present.cpp
  // shows it without the library.
  device->Present(nullptr, nullptr, nullptr, nullptr);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
  device->BeginScene();
}

void DeviceTest::EndFrame() { device->EndScene(); }

BackBufferImage DeviceTest::ReadBackBuffer() {
  IDirect3DSurface8* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) {
    ADD_FAILURE() << "GetBackBuffer failed";
    return BackBufferImage();
  }
  BackBufferImage image = ReadSurface(back);
  back->Release();
  return image;
}

BackBufferImage DeviceTest::ReadSurface(IDirect3DSurface8* surface) {
  return ReadDeviceSurface(device, surface);
}

BackBufferImage DeviceTest::ReadBackBufferArea(const RECT& area) {
  IDirect3DSurface8* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) {
    ADD_FAILURE() << "GetBackBuffer failed";
    return BackBufferImage();
  }
  BackBufferImage image = ReadDeviceSurfaceArea(device, back, area);
  back->Release();
  return image;
}

BackBufferImage DeviceTest::ReadSurfaceArea(IDirect3DSurface8* surface, const RECT& area) {
  return ReadDeviceSurfaceArea(device, surface, area);
}

BackBufferImage ReadDeviceBackBuffer(IDirect3DDevice8* device) {
  IDirect3DSurface8* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) {
    ADD_FAILURE() << "GetBackBuffer failed";
    return BackBufferImage();
  }
  BackBufferImage image = ReadDeviceSurface(device, back);
  back->Release();
  return image;
}

BackBufferImage ReadDeviceSurface(IDirect3DDevice8* device, IDirect3DSurface8* surface) {
  D3DSURFACE_DESC desc;
  surface->GetDesc(&desc);
  const RECT whole = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
  return ReadDeviceSurfaceArea(device, surface, whole);
}

BackBufferImage ReadDeviceSurfaceArea(IDirect3DDevice8* device, IDirect3DSurface8* surface,
                                      const RECT& area) {
  BackBufferImage image;
  D3DSURFACE_DESC desc;
  surface->GetDesc(&desc);
  const UINT width = static_cast<UINT>(area.right - area.left);
  const UINT height = static_cast<UINT>(area.bottom - area.top);
  IDirect3DSurface8* copy = nullptr;
  if (FAILED(device->CreateImageSurface(width, height, desc.Format, &copy))) {
    ADD_FAILURE() << "CreateImageSurface failed";
    return image;
  }
  const POINT to = {0, 0};
  device->CopyRects(surface, &area, 1, copy, &to);
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (UINT y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const char*>(locked.pBits) +
                                                          y * locked.Pitch);
      std::copy(row, row + width, image.pixels.begin() + static_cast<size_t>(y) * width);
    }
    copy->UnlockRect();
  } else {
    ADD_FAILURE() << "LockRect failed";
  }
  copy->Release();
  return image;
}

bool ColourNear(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
    if (std::abs(a - e) > tolerance) return false;
  }
  return true;
}

std::string PixelDifferences(const BackBufferImage& a, const BackBufferImage& b) {
  if (a.pixels.size() != b.pixels.size()) return "sizes differ";
  size_t count = 0, first = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] == b.pixels[i]) continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return "";
  return std::to_string(count) + " pixels, the first at (" + std::to_string(first % a.width) +
         ", " + std::to_string(first / a.width) + ")";
}
