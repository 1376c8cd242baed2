// The Direct3D replacements on the real Direct3D 8 of this process. The
// function tables are shared by every object of a class, so one test walks
// the whole chain in the order the host drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "attach/host_version.h"
#include "console/command_interpreter.h"
#include "console/screenshot.h"
#include "device_fixture.h"
#include "guarded_block.h"
#include "input/host_window_proc.h"
#include "overlay/overlay_state.h"
#include "render_hooks/direct3d_intercept.h"
#include "render_hooks/host_window_subclass.h"
#include "text/text_font.h"
#include "text_slot_redirect.h"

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
  EXPECT_EQ(capturedDevice, secondDevice) << "the overlay moves to the newest device";
  device->BeginScene();
  EXPECT_EQ(device->EndScene(), D3D_OK) << "the first device still ends its scenes, without the overlay";

  // The library's objects went with it, and each goes with the game's one reference.
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(secondDevice->Release(), 0u);
  EXPECT_EQ(capturedDevice, nullptr);
  d3d->Release();
  DestroyWindow(window);
}

// Another program's procedure, installed over the library's after the device
// was made: it counts what passes and hands every message on.
WNDPROC otherProgramsPrevious = nullptr;
int otherProgramsMessages = 0;
LRESULT CALLBACK OtherProgramsProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  ++otherProgramsMessages;
  return CallWindowProcA(otherProgramsPrevious, w, m, wp, lp);
}

TEST(Direct3DInterception, ANewDeviceKeepsAProcedureInstalledAfterTheLibrarys) {
  GuardedLinkBlock block;
  HostVersion = {};
  HWND window = CreateTestWindow("host window", 800, 600);
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OwnProc));
  previousDirect3DCreate8 = &Direct3DCreate8;
  IDirect3D8* d3d = InterceptDirect3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp = Windowed(window);
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                              D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
  otherProgramsPrevious = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OtherProgramsProc)));
  EXPECT_EQ(otherProgramsPrevious, &HostWindowProc);
  EXPECT_EQ(device->Release(), 0u);

  ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                              D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
  EXPECT_EQ(reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_WNDPROC)),
            reinterpret_cast<void*>(&OtherProgramsProc))
      << "the other program's procedure stays in front";
  EXPECT_EQ(previousWindowProc, &OwnProc);
  otherProgramsMessages = 0;
  EXPECT_TRUE(SetWindowTextA(window, "through the chain"));
  EXPECT_EQ(otherProgramsMessages, 1) << "once through each procedure, and back";
  char title[32] = {};
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "through the chain");

  // Leaving would cut the other program's procedure out: the library stays in the chain.
  EXPECT_FALSE(LeaveHostWindow());
  EXPECT_EQ(reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_WNDPROC)),
            reinterpret_cast<void*>(&OtherProgramsProc));
  // Once it has gone again, the library's procedure is in front and leaves cleanly.
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(otherProgramsPrevious));
  EXPECT_TRUE(LeaveHostWindow());
  EXPECT_EQ(reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_WNDPROC)),
            reinterpret_cast<void*>(&OwnProc));
  EXPECT_EQ(device->Release(), 0u);
  d3d->Release();
  DestroyWindow(window);
}

HRESULT STDMETHODCALLTYPE RefusedFrontBuffer(IDirect3DDevice8*, IDirect3DSurface8*) {
  return D3DERR_INVALIDCALL;
}

std::string FileBytes(const std::string& name) {
  std::string bytes;
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

TEST(Direct3DInterception, LayoutSizeFollowsTheBackBufferAndEndSceneTakesAskedScreenshots) {
  GuardedLinkBlock block;
  HostVersion = {};
  screenWidth = screenHeight = 0;
  HWND window = CreateTestWindow("host window", 640, 480);
  previousDirect3DCreate8 = &Direct3DCreate8;
  IDirect3D8* d3d = InterceptDirect3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);

  // A game set to 640 x 480 on an 800 x 600 screen.
  D3DPRESENT_PARAMETERS pp = Windowed(window);
  pp.BackBufferWidth = 640;
  pp.BackBufferHeight = 480;
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                              D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
  EXPECT_EQ(screenWidth, 640u);
  EXPECT_EQ(screenHeight, 480u);

  D3DPRESENT_PARAMETERS smaller = Windowed(window);
  smaller.BackBufferWidth = 512;
  smaller.BackBufferHeight = 384;
  EXPECT_EQ(device->Reset(&smaller), D3D_OK);
  EXPECT_EQ(screenWidth, 512u);
  EXPECT_EQ(screenHeight, 384u);

  // A front buffer that gives nothing: the host's next EndScene saves its back buffer.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string name = std::string(temp) + "kez-chain-" + std::to_string(GetCurrentProcessId()) + ".bmp";
  DeleteFileA(name.c_str());
  {
    TextSlotRedirect front(device, kGetFrontBufferSlot, reinterpret_cast<void*>(&RefusedFrontBuffer));
    ExecuteCommand(("screenshot " + name).c_str(), false);
  }
  EXPECT_EQ(FileBytes(name), "") << "nothing saved before the frame";
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3070B0, 1.0f, 0);
  device->BeginScene();
  EXPECT_EQ(device->EndScene(), D3D_OK);
  const std::string bytes = FileBytes(name);
  DeleteFileA(name.c_str());
  EXPECT_EQ(bytes.size(), 54u + 512u * 384u * 4u) << "the back buffer's size, 32 bits a pixel";
  int32_t width = 0, height = 0;
  uint32_t pixel = 0;
  if (bytes.size() > 54) {
    std::memcpy(&width, bytes.data() + 18, 4);
    std::memcpy(&height, bytes.data() + 22, 4);
    std::memcpy(&pixel, bytes.data() + bytes.size() - 4, 4);  // the top row's last pixel
  }
  EXPECT_EQ(width, 512);
  EXPECT_EQ(height, 384);
  EXPECT_EQ(pixel, 0x3070B0u);
  EXPECT_STREQ(linkBlock->chatLines[0], "screenshot saved.");

  D3DPRESENT_PARAMETERS refused = Windowed(window);
  refused.BackBufferWidth = 320;
  refused.BackBufferHeight = 240;
  refused.BackBufferCount = 4;
  // Last: a device whose Reset failed is lost until a Reset succeeds.
  EXPECT_LT(device->Reset(&refused), 0);
  EXPECT_EQ(screenWidth, 512u) << "a failed Reset keeps the size";
  EXPECT_EQ(screenHeight, 384u);

  EXPECT_EQ(device->Release(), 0u) << "a lost device goes with the game's reference too";
  d3d->Release();
  DestroyWindow(window);
  screenWidth = screenHeight = 0;
}

}  // namespace
