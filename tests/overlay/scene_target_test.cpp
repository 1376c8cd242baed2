// Scenes the host draws into textures of its own end through the library's
// EndScene too: only the scene drawn into the back buffer gets the overlay
// and steps the chat box's opening.
#include <gtest/gtest.h>

#include <cstring>

#include "guarded_block.h"
#include "link/link_block.h"
#include "overlay_test_support.h"
#include "render_hooks/direct3d_intercept.h"

namespace {
constexpr D3DCOLOR kHostClear = 0xFF6A7C8E;  // mid-range in every channel: the box darkens it
constexpr UINT kTextureSize = 256;           // the chat box's corner lies inside it

class SceneTarget : public OverlayDeviceTest {};

// Scans at most the top left 256 x 256 pixels, so both targets are compared over the same area.
// The reference loses its alpha byte first: 0xFF6A7C8E is matched as 0x6A7C8E.
int PixelsOtherThan(const BackBufferImage& image, uint32_t colour) {
  int count = 0;
  for (UINT y = 0; y < kTextureSize && y < image.height; ++y)
    for (UINT x = 0; x < kTextureSize && x < image.width; ++x)
      count += image.At(static_cast<int>(x), static_cast<int>(y)) != (colour & 0xFFFFFF);
  return count;
}

TEST_F(SceneTarget, OnlyTheBackBuffersSceneGetsTheOverlayAndStepsTheChatBox) {
  GuardedLinkBlock block;
  const char line[] = "a chat line over the top left corner";
  // The size of the array counts the terminating zero, so the copied line ends where it should.
  std::memcpy(block->chatLines[0], line, sizeof line);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(kTextureSize, kTextureSize, 1, D3DUSAGE_RENDERTARGET,
                                  D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture),
            D3D_OK);
  IDirect3DSurface8* textureSurface = nullptr;
  IDirect3DSurface8* back = nullptr;
  IDirect3DSurface8* depth = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &textureSurface), D3D_OK);
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);

  struct Case {
    const char* label;
    IDirect3DSurface8* target;
    IDirect3DSurface8* depth;
    bool overlay;
  };
  const Case cases[] = {
      {"a scene drawn into a texture", textureSurface, nullptr, false},
      {"the scene drawn into the back buffer", back, depth, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Set anew for each case, so the expected heights don't depend on which case ran before.
    chatBoxHeight = ChatBoxOpening;
    ASSERT_EQ(device->SetRenderTarget(c.target, c.depth), D3D_OK);
    // Colour only: the texture is bound without a depth surface, and Direct3D refuses a depth
    // clear when there is none.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kHostClear, 1.0f, 0);
    device->BeginScene();
    EXPECT_EQ(InterceptEndScene(device), D3D_OK);
    const BackBufferImage picture = ReadSurface(c.target);
    // An empty picture would give a count of 0 and pass the texture case without proving anything.
    ASSERT_GE(picture.width, kTextureSize);
    if (c.overlay) {
      EXPECT_GT(PixelsOtherThan(picture, kHostClear), 1000) << "the chat box and its line";
      // One scene moves the height by exactly one step of 4.5.
      EXPECT_EQ(chatBoxHeight, ChatBoxOpening + 4.5f);
    } else {
      EXPECT_EQ(PixelsOtherThan(picture, kHostClear), 0);
      EXPECT_EQ(chatBoxHeight, ChatBoxOpening);
    }
  }
  // The device is shared with later tests, so its own surfaces are bound again before the
  // references taken above are dropped.
  device->SetRenderTarget(back, depth);
  depth->Release();
  back->Release();
  textureSurface->Release();
  texture->Release();
}
}  // namespace
