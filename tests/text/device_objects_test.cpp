// The renderer's device objects at the end of the process: once the library's
// detach has left them to the system, nothing of the library calls into
// Direct3D again, its teardown included.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "call_counter.h"
#include "text/text_font.h"
#include "text/text_frame.h"
#include "text_device_test.h"
#include "text_slot_redirect.h"

namespace {
class TextDeviceObjects : public TextDeviceTest {};

// What a font holds once it has drawn an overlay frame: every device object it makes.
struct HeldObjects {
  IDirect3DTexture8* texture;
  IDirect3DVertexBuffer8* vertexBuffer;
  IDirect3DVertexBuffer8* ring;
  IDirect3DIndexBuffer8* quadIndices;
  DWORD blocks[4];
};

HeldObjects Held(const TextFont& font) {
  return {font.texture,
          font.vertexBuffer,
          font.frameVertexBuffer,
          font.quadIndexBuffer,
          {font.savedStateBlock, font.textStateBlock, font.panelStateBlock, font.frameStateBlock}};
}

TEST_F(TextDeviceObjects, AfterTheDetachAtProcessEndNothingCallsIntoDirect3D) {
  struct Case {
    const char* label;
    bool processEnds;  // the detach at process end ran before the teardown
  };
  const Case cases[] = {
      {"detach at process end, then teardown", true},
      // The counters see the calls a teardown makes: the row above could fail.
      {"teardown while the process runs", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto font = std::make_unique<TextFont>("Arial", 10, FONT_BOLD);
    ASSERT_EQ(font->BuildGlyphAtlas(device), S_OK);
    ASSERT_EQ(font->CreateDeviceResources(), S_OK);
    BeginFrame();
    ASSERT_TRUE(OpenTextFrame(*font));
    font->DrawRect(200, 100, 200, 40, 4, 0xC8000000);
    font->DrawScreenText(120, 110, 0xC8FFFF00, "a frame, as the game's last", 0, 0);
    CloseTextFrame();
    EndFrame();
    const HeldObjects held = Held(*font);
    ASSERT_NE(held.texture, nullptr);
    ASSERT_NE(held.vertexBuffer, nullptr);
    ASSERT_NE(held.ring, nullptr);
    ASSERT_NE(held.quadIndices, nullptr);
    for (DWORD block : held.blocks) ASSERT_NE(block, 0u);

    // What the library let go of itself; the test lets go of the rest.
    bool blocksDeleted = false, textureReleased = false, bufferReleased = false,
         ringReleased = false, indicesReleased = false;
    {
      CallCounter deviceCalls(device, kDeviceSlots);
      CallCounter textureCalls(held.texture, kTextureSlots);
      CallCounter bufferCalls(held.vertexBuffer, kVertexBufferSlots);
      CallCounter ringCalls(held.ring, kVertexBufferSlots);
      CallCounter indexCalls(held.quadIndices, kIndexBufferSlots);
      for (const CallCounter* counter :
           {&deviceCalls, &textureCalls, &bufferCalls, &ringCalls, &indexCalls})
        ASSERT_TRUE(counter->Counting());

      if (c.processEnds) font->ForgetDeviceObjects();
      font.reset();

      if (c.processEnds) {
        EXPECT_EQ(deviceCalls.TotalCalls(), 0u) << "device: " << deviceCalls.Describe();
        EXPECT_EQ(textureCalls.TotalCalls(), 0u) << "atlas: " << textureCalls.Describe();
        EXPECT_EQ(bufferCalls.TotalCalls(), 0u) << "vertex buffer: " << bufferCalls.Describe();
        EXPECT_EQ(ringCalls.TotalCalls(), 0u) << "frame buffer: " << ringCalls.Describe();
        EXPECT_EQ(indexCalls.TotalCalls(), 0u) << "quad indices: " << indexCalls.Describe();
      } else {
        // The library's own calls; a driver may add calls of its own to Release.
        EXPECT_EQ(deviceCalls.Calls(kDeleteStateBlockSlot), 4u) << deviceCalls.Describe();
        EXPECT_GE(textureCalls.Calls(kReleaseSlot), 1u) << textureCalls.Describe();
        EXPECT_GE(bufferCalls.Calls(kReleaseSlot), 1u) << bufferCalls.Describe();
        EXPECT_GE(ringCalls.Calls(kReleaseSlot), 1u) << ringCalls.Describe();
        EXPECT_GE(indexCalls.Calls(kReleaseSlot), 1u) << indexCalls.Describe();
      }
      blocksDeleted = deviceCalls.Calls(kDeleteStateBlockSlot) != 0;
      textureReleased = textureCalls.Calls(kReleaseSlot) != 0;
      bufferReleased = bufferCalls.Calls(kReleaseSlot) != 0;
      ringReleased = ringCalls.Calls(kReleaseSlot) != 0;
      indicesReleased = indexCalls.Calls(kReleaseSlot) != 0;
    }
    // Left to the system by the library; this process goes on, so the test lets go of them.
    if (!blocksDeleted)
      for (DWORD block : held.blocks) device->DeleteStateBlock(block);
    if (!ringReleased) held.ring->Release();
    if (!indicesReleased) held.quadIndices->Release();
    if (!bufferReleased) held.vertexBuffer->Release();
    if (!textureReleased) held.texture->Release();
  }
}
}  // namespace
