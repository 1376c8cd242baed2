// A real (hidden: Wine under slow emulation can race on unmapping a shown
// window it destroys) window and a real Direct3D 8 device (windowed, software vertex
// processing, or hardware when KEZ_TEST_VERTEX_PROCESSING is "hardware") with
// an 800 x 600 back buffer, and back-buffer read-back.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct BackBufferImage {
  UINT width = 0, height = 0;
  std::vector<uint32_t> pixels;  // X8R8G8B8, row after row
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// The vertex processing the test devices are made with.
DWORD TestVertexProcessing();

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr UINT kWidth = 800;
  static constexpr UINT kHeight = 600;

  void SetUp() override;
  void TearDown() override;

  // Presents the frame before, then clears the back buffer to `colour` and
  // opens a scene.
  void BeginFrame(D3DCOLOR colour = 0xFF000000);
  void EndFrame();
  BackBufferImage ReadBackBuffer();
  // The pixels of one part of the back buffer (right, bottom excluded): a
  // large back buffer is read where a test looks, not whole.
  BackBufferImage ReadBackBufferArea(const RECT& area);
  // The pixels of any surface the device can copy from: a render target, a texture's level.
  BackBufferImage ReadSurface(IDirect3DSurface8* surface);
  BackBufferImage ReadSurfaceArea(IDirect3DSurface8* surface, const RECT& area);

  D3DPRESENT_PARAMETERS PresentParameters() const;
  // Returns once the device has carried out every command given so far.
  void FinishDeviceWork();

  HWND window = nullptr;
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
};

HWND CreateTestWindow(const char* title, UINT width, UINT height);

// The test devices' presentation: an X8R8G8B8 back buffer of the size given,
// one of it, discarded, with a D24S8 depth buffer.
D3DPRESENT_PARAMETERS TestPresentParameters(HWND window, UINT width, UINT height,
                                            bool windowed = true);

// The same read-backs for a device of the test's own.
BackBufferImage ReadDeviceBackBuffer(IDirect3DDevice8* device);
BackBufferImage ReadDeviceSurface(IDirect3DDevice8* device, IDirect3DSurface8* surface);
BackBufferImage ReadDeviceSurfaceArea(IDirect3DDevice8* device, IDirect3DSurface8* surface,
                                      const RECT& area);

// Compares colours channel by channel (alpha ignored) within `tolerance`.
bool ColourNear(uint32_t actual, uint32_t expected, int tolerance = 8);

// Where two pictures differ byte for byte: the number of pixels and the first
// one; empty when none.
std::string PixelDifferences(const BackBufferImage& a, const BackBufferImage& b);
