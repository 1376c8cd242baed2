// A game that lets its device go and makes another on the same window, as it
// does when the player picks another resolution: each CreateDevice returns,
// each device gets the overlay from its first frame, and the game's last
// Release lets the device go at once, the library's objects with it. The
// device's true count is read below the library's Release, from Direct3D's own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "attach/host_version.h"
#include "device_fixture.h"
#include "guarded_block.h"
#include "input/host_window_proc.h"
#include "overlay/overlay_state.h"
#include "render_hooks/direct3d_intercept.h"
#include "text/text_font.h"

namespace {

constexpr UINT kWidth = 800;  // the Xvfb screen's own size: a fullscreen mode it has
constexpr UINT kHeight = 600;
constexpr D3DCOLOR kSceneClear = 0xFF808080;
// A panel blends as source times its colour plus the scene times itself: the
// message's black box over the grey scene.
constexpr uint32_t kMessageBoxOverScene = 0x404040;

LRESULT CALLBACK GameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Direct3D's own Release, and what it last left of each device.
ReleaseFn direct3DRelease = nullptr;
struct Left {
  IDirect3DDevice8* device;
  ULONG count;
};
std::vector<Left> leftByDirect3D;

ULONG STDMETHODCALLTYPE CountingRelease(IDirect3DDevice8* self) {
  const ULONG left = direct3DRelease(self);
  leftByDirect3D.push_back({self, left});
  return left;
}

ULONG LastLeft(IDirect3DDevice8* device) {
  for (auto it = leftByDirect3D.rbegin(); it != leftByDirect3D.rend(); ++it)
    if (it->device == device) return it->count;
  return ~0u;
}

// Pixels of the centred message's box around the screen's middle.
int MessageBoxPixels(const BackBufferImage& picture) {
  int count = 0;
  for (UINT y = kHeight / 2 - 40; y < kHeight / 2 + 40 && y < picture.height; ++y)
    for (UINT x = kWidth / 2 - 100; x < kWidth / 2 + 100 && x < picture.width; ++x)
      count += ColourNear(picture.At(static_cast<int>(x), static_cast<int>(y)), kMessageBoxOverScene, 12);
  return count;
}

// The game's frames; the last one's picture is read before it is presented.
BackBufferImage DrawFrames(IDirect3DDevice8* device, int frames) {
  BackBufferImage picture;
  for (int i = 0; i < frames; ++i) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSceneClear, 1.0f, 0);
    device->BeginScene();
    EXPECT_EQ(device->EndScene(), D3D_OK);
    if (i == frames - 1) picture = ReadDeviceBackBuffer(device);
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }
  return picture;
}

enum class Held { Nothing, TextureReleasedBeforeTheNextDevice, TextureReleasedAfterTheNextDevice };

struct Cycle {
  const char* label;
  std::vector<bool> fullscreen;  // one device after another
  Held held;                     // what the game keeps of each device past its last Release
};

class DeviceCycle : public ::testing::TestWithParam<Cycle> {};

TEST_P(DeviceCycle, EachDeviceDrawsTheOverlayAndGoesWithTheGamesLastRelease) {
  const Cycle& cycle = GetParam();
  GuardedLinkBlock block;
  HostVersion = {};
  screenWidth = screenHeight = 0;
  const char message[] = "a new resolution";
  std::memcpy(block->messageText, message, sizeof message);

  HWND window = CreateTestWindow("host window", kWidth, kHeight);
  ASSERT_NE(window, nullptr);
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GameProc));
  ShowWindow(window, SW_SHOW);
  previousDirect3DCreate8 = &Direct3DCreate8;
  IDirect3D8* d3d = InterceptDirect3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);

  IDirect3DDevice8* earlier = nullptr;
  IDirect3DTexture8* earlierTexture = nullptr;
  for (size_t i = 0; i < cycle.fullscreen.size(); ++i) {
    SCOPED_TRACE("device " + std::to_string(i + 1) + (cycle.fullscreen[i] ? ", fullscreen" : ", windowed"));
    D3DPRESENT_PARAMETERS pp = TestPresentParameters(window, kWidth, kHeight, !cycle.fullscreen[i]);
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    if (direct3DRelease == nullptr) {
      // Direct3D's Release, below the library's: the counts it gives are the device's own.
      direct3DRelease = previousRelease;
      previousRelease = &CountingRelease;
    }
    EXPECT_EQ(capturedDevice, device);
    EXPECT_EQ(previousWindowProc, &GameProc) << "the game's own procedure, never Direct3D's or ours";
    // A message through the whole chain comes back: no procedure leads into itself.
    EXPECT_TRUE(SetWindowTextA(window, "GTA3:KEZ"));
    char title[32] = {};
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ(title, "GTA3:KEZ");

    if (earlierTexture != nullptr) {
      // The old device lived on the game's texture alone; the library has left it.
      earlierTexture->Release();
      earlierTexture = nullptr;
      EXPECT_EQ(LastLeft(earlier), 0u) << "the old device goes with the game's last resource";
    }

    const BackBufferImage picture = DrawFrames(device, 3);
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_GT(MessageBoxPixels(picture), 1000) << "the centred message's box on this device ";
    EXPECT_TRUE(ColourNear(picture.At(5, kHeight - 5), kSceneClear & 0xFFFFFF)) << "the game's scene";

    IDirect3DTexture8* texture = nullptr;
    if (cycle.held != Held::Nothing) {
      ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    }
    const ULONG left = device->Release();
    if (cycle.held == Held::Nothing) {
      EXPECT_EQ(left, 0u) << "the game's last Release";
      EXPECT_EQ(LastLeft(device), 0u) << "no reference of the library's is left";
      EXPECT_EQ(capturedDevice, nullptr) << "nothing reaches the device once it has gone";
    } else {
      EXPECT_GT(left, 0u) << "the game's texture still holds it";
      EXPECT_EQ(capturedDevice, device);
      if (cycle.held == Held::TextureReleasedBeforeTheNextDevice) {
        texture->Release();
        EXPECT_EQ(LastLeft(device), 0u) << "the device goes with the game's texture";
        EXPECT_EQ(capturedDevice, nullptr);
      } else {
        earlier = device;
        earlierTexture = texture;
      }
    }
  }
  if (earlierTexture != nullptr) {
    earlierTexture->Release();
    EXPECT_EQ(LastLeft(earlier), 0u);
  }
  EXPECT_EQ(textFont.texture, nullptr) << "the library holds nothing of a device once the game let it go";
  d3d->Release();
  DestroyWindow(window);
  screenWidth = screenHeight = 0;
}

INSTANTIATE_TEST_SUITE_P(
    GameDevices, DeviceCycle,
    ::testing::Values(Cycle{"FullscreenTwice", {true, true}, Held::Nothing},
                      Cycle{"FullscreenThenWindowed", {true, false}, Held::Nothing},
                      Cycle{"WindowedThenFullscreen", {false, true}, Held::Nothing},
                      Cycle{"ThreeTimesInARow", {true, false, true}, Held::Nothing},
                      Cycle{"TextureOutlivesTheDevice", {false, true}, Held::TextureReleasedBeforeTheNextDevice},
                      Cycle{"TextureOutlivesTheNextDevice", {true, true, false}, Held::TextureReleasedAfterTheNextDevice}),
    [](const ::testing::TestParamInfo<Cycle>& info) { return std::string(info.param.label); });

}  // namespace
