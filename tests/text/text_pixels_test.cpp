// What the renderer puts on the real back buffer, read back pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "text_device_test.h"
#include "text/text_font.h"

namespace {
constexpr D3DCOLOR kRed = 0xFFFF0000;
// The escape is 0x01 followed by blue, green, red and alpha bytes, so 00 FF 00 FF switches to
// opaque green. Its first colour byte is NUL, so a walk that stopped at the first zero byte would
// lose the "WE". With the closing NUL the array holds 10 bytes.
constexpr char kRedThenGreen[] = "HM\x01\x00\xFF\x00\xFF" "WE";
constexpr size_t kRedGlyphs = 2;

int Channel(uint32_t colour, int shift) { return int((colour >> shift) & 0xFF); }

// Panels blend with the colour as both factors: src * src + dest * dest.
uint32_t PanelBlend(uint32_t src, uint32_t dest) {
  // The top byte stays zero, which is why callers mask backgrounds with 0xFFFFFF before comparing.
  // Adding 127 rounds to the nearest step and the minimum saturates: source 0xC0 over 0x20 gives
  // (36864 + 1024 + 127) / 255 = 149.
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int s = Channel(src, shift), d = Channel(dest, shift);
    out |= uint32_t(std::min(255, (s * s + d * d + 127) / 255)) << shift;
  }
  return out;
}

struct Box {
  // An empty box has left above right, so the first Add sets all four edges: pixel (3, 4) alone
  // gives 3, 4, 4, 5. A right still at -1 means no pixel was added, which the tests check before
  // trusting the edges.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom exclusive
  void Add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y);
    right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
  }
};

class TextPixels : public FontDeviceTest {
 protected:
  TextPixels() : FontDeviceTest(20) {}
};

TEST_F(TextPixels, RectFillsExactlyItsPaddedArea) {
  constexpr D3DCOLOR kBackground = 0xFF204060, kFill = 0xFFC08040;
  BeginFrame(kBackground);
  EXPECT_EQ(font.DrawRect(100, 0, 200, 50, 10, kFill), S_OK);
  EndFrame();

  const BackBufferImage image = ReadBackBuffer();
  const uint32_t inside = PanelBlend(kFill, kBackground);
  int wrong = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 240; ++x) {
      // The x passed to DrawRect is the panel's centre and y its top edge. Width 200 and padding
      // 10 span -10 to 210, height 50 spans -10 to 60, and the screen clips the negative part.
      const bool covered = x < 210 && y < 60;
      const uint32_t expected = covered ? inside : (kBackground & 0xFFFFFF);
      if (!ColourNear(image.At(x, y), expected, 3)) {
        // Every mismatch is counted, but only the first five are printed, so a misplaced panel
        // doesn't flood the log.
        if (++wrong <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                        << image.At(x, y) << ", expected " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(TextPixels, ScreenTextCopiesEachCellAndAnEscapeChangesTheColour) {
  constexpr int kX = 100, kY = 100;
  BeginFrame();
  EXPECT_EQ(font.DrawScreenText(kX, kY, kRed, kRedThenGreen, 0, 0), S_OK);
  EndFrame();
  const BackBufferImage image = ReadBackBuffer();

  D3DLOCKED_RECT locked;
  // The texture stays locked until UnlockRect after the loop. A fatal ASSERT in between would
  // return with it still locked, so the loop uses only EXPECT and ADD_FAILURE.
  ASSERT_EQ(font.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const char* visible = "HMWE";
  int penX = kX;
  // Marks each pixel belonging to a glyph cell, inked or not, so that the last scan can tell stray
  // ink from glyph pixels already compared.
  std::vector<bool> inCell(image.pixels.size(), false);
  for (size_t i = 0; i < 4; ++i) {
    const unsigned char c = visible[i];
    SCOPED_TRACE(testing::Message() << "glyph " << c);
    // The glyph table starts at the space character, so 'H' (72) is entry 40.
    const GlyphCoords& g = font.glyphs[c - 32];
    // Texture coordinates are fractions of the atlas. Adding a half before truncating keeps a
    // product such as 36.9999 from landing one texel short.
    const int cellLeft = int(g.left * font.atlasWidth + 0.5f);
    const int cellTop = int(g.top * font.atlasHeight + 0.5f);
    const int w = int(font.Advance(c)), h = int(font.GlyphHeight(c));
    const int shift = i < kRedGlyphs ? 16 : 8;  // red, then green
    int ink = 0, wrong = 0;
    for (int ty = 0; ty < h; ++ty) {
      // Pitch counts bytes, so the row offset is added to a char pointer before the cast to 16-bit
      // texels.
      const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const char*>(locked.pBits) +
                                                          (cellTop + ty) * locked.Pitch);
      for (int tx = 0; tx < w; ++tx) {
        // Coverage is the texel's top four bits, 0 to 15, and times 17 stretches it to 0 to 255.
        // Coverage 8 in a red glyph over black is expected as 0x880000.
        const int coverage = row[cellLeft + tx] >> 12;
        const uint32_t expected = uint32_t(coverage * 17) << shift;
        ink += coverage > 0;
        inCell[size_t(kY + ty) * image.width + penX + tx] = true;
        if (!ColourNear(image.At(penX + tx, kY + ty), expected, 3) && ++wrong <= 3) {
          ADD_FAILURE() << "pixel (" << penX + tx << ", " << kY + ty << ") is " << std::hex
                        << image.At(penX + tx, kY + ty) << ", expected " << expected;
        }
      }
    }
    EXPECT_GT(ink, 10) << "a glyph without ink proves nothing";
    EXPECT_EQ(wrong, 0);
    // The escape takes no width, so 'W' must start exactly where the cell of 'M' ends.
    penX += w;
  }
  font.texture->UnlockRect(0);
  int stray = 0;
  for (int y = kY - 20; y < kY + 60; ++y) {
    for (int x = kX - 20; x < penX + 20; ++x) {
      stray += !inCell[size_t(y) * image.width + x] && image.At(x, y) != 0;
    }
  }
  EXPECT_EQ(stray, 0) << "ink outside the cells";
}

TEST_F(TextPixels, TextBoxIsCentredOnItsPoint) {
  constexpr D3DCOLOR kBoxColour = 0xFF808080;
  constexpr int kPad = 5;
  TextExtent extent = {};
  ASSERT_EQ(font.MeasureText("Hi", &extent, 0), S_OK);
  BeginFrame();
  EXPECT_EQ(font.DrawTextBox(400, 300, kPad, kBoxColour, 0xFFFFFFFF, "Hi", 0), S_OK);
  EndFrame();
  const BackBufferImage image = ReadBackBuffer();

  // The halves are integer divisions, so an odd extent leans right: width 15 puts the text at 393
  // to 408, and the padded box at 388 to 413.
  const int textLeft = 400 - extent.width / 2, textTop = 300 - extent.height / 2;
  const int left = textLeft - kPad, top = textTop - kPad;
  const int right = textLeft + extent.width + kPad, bottom = textTop + extent.height + kPad;
  const uint32_t box = PanelBlend(kBoxColour, 0);
  Box boxPixels, whitePixels;
  for (int y = top - 10; y < bottom + 10; ++y) {
    for (int x = left - 10; x < right + 10; ++x) {
      const uint32_t p = image.At(x, y);
      if (p != 0) boxPixels.Add(x, y);
      // The box itself blends to 0x40 over black, so a blue channel above 0xC0 can only come from
      // the white text.
      if (Channel(p, 0) > 0xC0) whitePixels.Add(x, y);
      const bool inText = x >= textLeft && x < textLeft + extent.width && y >= textTop &&
                          y < textTop + extent.height;
      if (x >= left && x < right && y >= top && y < bottom && !inText) {
        EXPECT_TRUE(ColourNear(p, box, 3)) << "box pixel (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(boxPixels.left, left);
  EXPECT_EQ(boxPixels.top, top);
  EXPECT_EQ(boxPixels.right, right);
  EXPECT_EQ(boxPixels.bottom, bottom);
  ASSERT_GE(whitePixels.right, 0) << "no text drawn in the box";
  // Glyph ink need not reach the edges of the measured extent, so the text is only required to
  // stay inside it, while the box edges above must match exactly.
  EXPECT_GE(whitePixels.left, textLeft);
  EXPECT_GE(whitePixels.top, textTop);
  EXPECT_LE(whitePixels.right, textLeft + extent.width);
  EXPECT_LE(whitePixels.bottom, textTop + extent.height);
}

TEST_F(TextPixels, CentredWorldTextLandsWhereTheTransformsPutIt) {
  // One world unit is ten pixels, so one text unit is one pixel; the world
  // origin sits at pixel (300, 250).
  D3DMATRIX world = Identity();
  world._41 = -10.0f;
  world._42 = 5.0f;
  device->SetTransform(D3DTS_WORLD, &world);
  SetTenPixelsAWorldUnit(device);

  TextExtent extent = {};
  ASSERT_EQ(font.MeasureText(kRedThenGreen, &extent, 0, sizeof(kRedThenGreen)), S_OK);
  BeginFrame();
  EXPECT_EQ(font.DrawWorldText(kRedThenGreen, DRAW_CENTRED, 1, 0, 0, 1, sizeof(kRedThenGreen)),
            S_OK);
  EndFrame();
  const BackBufferImage world3d = ReadBackBuffer();

  const float left = 300.0f - extent.width / 2.0f, top = 250.0f - extent.height / 2.0f;
  BeginFrame();
  EXPECT_EQ(font.DrawScreenText(left, top, kRed, kRedThenGreen, 0, 0, sizeof(kRedThenGreen)), S_OK);
  EndFrame();
  const BackBufferImage flat = ReadBackBuffer();

  Box red3d, green3d, redFlat, greenFlat;
  for (int y = 0; y < int(kHeight); ++y) {
    for (int x = 0; x < int(kWidth); ++x) {
      if (Channel(world3d.At(x, y), 16) > 0x80) red3d.Add(x, y);
      if (Channel(world3d.At(x, y), 8) > 0x80) green3d.Add(x, y);
      if (Channel(flat.At(x, y), 16) > 0x80) redFlat.Add(x, y);
      if (Channel(flat.At(x, y), 8) > 0x80) greenFlat.Add(x, y);
    }
  }
  ASSERT_GE(red3d.right, 0) << "no red world text";
  ASSERT_GE(green3d.right, 0) << "no green world text: the escape did not apply";
  const struct {
    const char* label;
    const Box& world;
    const Box& screen;
  } parts[] = {{"red part", red3d, redFlat}, {"green part", green3d, greenFlat}};
  for (const auto& part : parts) {
    SCOPED_TRACE(part.label);
    EXPECT_NEAR(part.world.left, part.screen.left, 1);
    EXPECT_NEAR(part.world.right, part.screen.right, 1);
    EXPECT_NEAR(part.world.top, part.screen.top, 1);
    EXPECT_NEAR(part.world.bottom, part.screen.bottom, 1);
  }
  EXPECT_LE(red3d.right, green3d.left + 1) << "the colours are in text order";
}
}  // namespace

namespace {
class PanelWithoutAtlas : public TextDeviceTest {};

// Panels use no glyphs: with only a device and its resources they still blend
// (src * src + dest * dest darkens even a black fill's area).
TEST_F(PanelWithoutAtlas, PanelsNeedNoAtlas) {
  constexpr D3DCOLOR kBackground = 0xFF404040;
  TextFont font("Arial", 10, 0);
  // The device has to be set before the resources are created from it. No atlas is built here,
  // which is the condition under test.
  font.device = device;
  ASSERT_EQ(font.CreateDeviceResources(), S_OK);
  BeginFrame(kBackground);
  EXPECT_EQ(font.DrawRect(400, 300, 100, 50, 0, 0xFFFFFFFF), S_OK);
  EndFrame();
  font.ReleaseDeviceResources();
  font.ReleaseTexture();
  const BackBufferImage image = ReadBackBuffer();
  // The panel covers x 350 to 450 and y 300 to 350. The first sample lies inside, the others ten
  // pixels above its top and ten past its right edge.
  EXPECT_NE(image.At(400, 320), kBackground & 0xFFFFFF);
  EXPECT_EQ(image.At(400, 290), kBackground & 0xFFFFFF);
  EXPECT_EQ(image.At(460, 320), kBackground & 0xFFFFFF);
}
}  // namespace
