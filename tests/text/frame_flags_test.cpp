// Inside the overlay frame, a text drawn with other flags than in the last
// frame, its bytes and every other argument as they were, is drawn as its
// new flags say: centred on its origin or starting there, filtered or not,
// it reads back as the same text drawn on its own, and lies where its flags
// put it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "text_device_test.h"
#include "text/text_frame.h"

namespace {
constexpr D3DCOLOR kBackground = 0xFF203040;
// The world origin's pixel: one world unit is ten pixels, one text unit one.
constexpr int kOriginX = 400, kOriginY = 300;

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Box Drawn(const BackBufferImage& image) {
  Box b;
  for (int y = 0; y < int(image.height); ++y)
    for (int x = 0; x < int(image.width); ++x) {
      if (ColourNear(image.At(x, y), kBackground & 0xFFFFFF, 24)) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  return b;
}

class FrameFlags : public FontDeviceTest {
 protected:
  void SetUp() override {
    FontDeviceTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    const D3DMATRIX world = Identity();
    device->SetTransform(D3DTS_WORLD, &world);
    SetTenPixelsAWorldUnit(device);
  }

  BackBufferImage Draw(bool inOneFrame, uint32_t flags) {
    BeginFrame(kBackground);
    if (inOneFrame) {
      EXPECT_TRUE(OpenTextFrame(font));
    }
    EXPECT_EQ(font.DrawWorldText(kText, flags, 1.0f, 1.0f, 0.0f, 1.0f, sizeof kText), S_OK);
    if (inOneFrame) CloseTextFrame();
    EndFrame();
    return ReadBackBuffer();
  }

  static constexpr char kText[] = "Flags changed, bytes kept";
};

TEST_F(FrameFlags, ATextWhoseFlagsChangeIsDrawnAsItsNewFlagsSay) {
  TextExtent extent = {};
  ASSERT_EQ(font.MeasureText(kText, &extent, 0.0f, sizeof kText), S_OK);
  struct Step {
    const char* label;
    uint32_t flags;
  };
  const Step steps[] = {
      {"starting at its origin", 0},
      {"centred on it", DRAW_CENTRED},
      {"centred and smoothed", DRAW_CENTRED | DRAW_SMOOTH},
      {"smoothed, starting at its origin", DRAW_SMOOTH},
      {"centred, not culled", DRAW_CENTRED | DRAW_NO_CULL},
      {"starting at its origin again", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    const BackBufferImage alone = Draw(false, step.flags);
    const Box box = Drawn(alone);
    ASSERT_GE(box.right, 0) << "no text drawn";
    if (step.flags & DRAW_CENTRED) {
      EXPECT_NEAR((box.left + box.right) / 2.0, kOriginX, 2.0);
      EXPECT_NEAR((box.top + box.bottom) / 2.0, kOriginY, 3.0);
    } else {
      // The first line's cells rise from the origin.
      EXPECT_NEAR(box.left, kOriginX, 2);
      EXPECT_NEAR(box.right, kOriginX + extent.width, 3);
      EXPECT_LE(box.bottom, kOriginY + 1);
    }
    // The frame after the change, and the one after that, which repeats it.
    for (int frame = 0; frame < 2; ++frame) {
      SCOPED_TRACE(frame);
      EXPECT_EQ(PixelDifferences(Draw(true, step.flags), alone), "");
    }
  }
}
}  // namespace
