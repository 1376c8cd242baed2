// The Direct3D replacements on the real Direct3D 8 of this process. The
// function tables are shared by every object of a class, so one test walks
// the whole chain in the order the host drives it.
#include <gtest/gtest.h>

#include <cstring>

#include "attach/host_version.h"
#include "device_fixture.h"
#include "guarded_block.h"
#include "input/host_window_proc.h"
#include "render_hooks/direct3d_intercept.h"
#include "text/text_font.h"

namespace {

void* Slot(void* object, int slot) { return (*static_cast<void***>(object))[slot]; }

LRESULT CALLBACK OwnProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

D3DPRESENT_PARAMETERS Windowed(HWND window) {
  D3DPRESENT_PARAMETERS pp = {};
  pp.BackBufferWidth = 800;
  pp.BackBufferHeight = 600;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.hDeviceWindow = window;
  return pp;
}

TEST(Direct3DInterception, ChainIsInstalledOnceAndNeverCallsItself) {
  GuardedLinkBlock block;
  HostVersion = {};
  HWND window = CreateTestWindow("host window", 800, 600);
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OwnProc));
  previousDirect3DCreate8 = &Direct3DCreate8;

  IDirect3D8* d3d = InterceptDirect3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  void* realCreateDevice = reinterpret_cast<void*>(previousCreateDevice);
  ASSERT_NE(realCreateDevice, nullptr);
  EXPECT_EQ(Slot(d3d, kCreateDeviceSlot), reinterpret_cast<void*>(&InterceptCreateDevice));

  // A second object finds the slot redirected and keeps the Direct3D method.
  IDirect3D8* second = InterceptDirect3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(previousCreateDevice), realCreateDevice);
  second->Release();

  // A failing creation returns Direct3D's own error; the window is subclassed and titled all the same.
  D3DPRESENT_PARAMETERS bad = Windowed(window);
  bad.BackBufferCount = 4;  // more than Direct3D 8 allows
  IDirect3DDevice8* device = nullptr;
  HRESULT failed = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &bad, &device);
  EXPECT_LT(failed, 0);
  EXPECT_EQ(hostWindow, nullptr);
  EXPECT_EQ(capturedDevice, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_WNDPROC)),
            reinterpret_cast<void*>(&HostWindowProc));
  EXPECT_EQ(previousWindowProc, &OwnProc);
  char title[32] = {};
  GetWindowTextA(window, title, sizeof(title));
  EXPECT_STREQ(title, "GTA3:KEZ");

  D3DPRESENT_PARAMETERS pp = Windowed(window);
  ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                              D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
  EXPECT_EQ(hostWindow, window);
  EXPECT_EQ(capturedDevice, device);
  EXPECT_EQ(previousWindowProc, &OwnProc);  // our procedure is never its own predecessor
  EXPECT_EQ(Slot(device, kEndSceneSlot), reinterpret_cast<void*>(&InterceptEndScene));
  EXPECT_EQ(Slot(device, kResetSlot), reinterpret_cast<void*>(&InterceptReset));
  void* realEndScene = reinterpret_cast<void*>(previousEndScene);
  void* realReset = reinterpret_cast<void*>(previousReset);
  ASSERT_NE(realEndScene, reinterpret_cast<void*>(&InterceptEndScene));
  ASSERT_NE(realReset, reinterpret_cast<void*>(&InterceptReset));
  EXPECT_NE(textFont.texture, nullptr);
  EXPECT_NE(textFont.vertexBuffer, nullptr);

  // The host's frame ends through the overlay and the real EndScene.
  device->BeginScene();
  EXPECT_EQ(device->EndScene(), D3D_OK);
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);  // no scene open: Direct3D's own answer

  // A reset releases and remakes the renderer's resources, whatever it returns.
  D3DPRESENT_PARAMETERS again = Windowed(window);
  EXPECT_EQ(device->Reset(&again), D3D_OK);
  EXPECT_NE(textFont.vertexBuffer, nullptr);
  D3DPRESENT_PARAMETERS wrong = Windowed(window);
  wrong.BackBufferCount = 4;
  EXPECT_LT(device->Reset(&wrong), 0);
  EXPECT_NE(textFont.vertexBuffer, nullptr);

  // A second device on the same window keeps the first previous entries.
  IDirect3DDevice8* secondDevice = nullptr;
  D3DPRESENT_PARAMETERS pp2 = Windowed(window);
  ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                              D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp2, &secondDevice),
            D3D_OK);
  EXPECT_EQ(reinterpret_cast<void*>(previousEndScene), realEndScene);
  EXPECT_EQ(reinterpret_cast<void*>(previousReset), realReset);
  EXPECT_EQ(previousWindowProc, &OwnProc);

  textFont.ReleaseDeviceResources();
  textFont.ReleaseTexture();
  secondDevice->Release();
  device->Release();
  d3d->Release();
  DestroyWindow(window);
}

}  // namespace
