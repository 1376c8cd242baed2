// The glyph atlas: its size rules, the texel conversion, and atlases built with
// GDI on the real device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "text_device_test.h"
#include "text/glyph_atlas.h"
#include "text/text_font.h"
#include "text_slot_redirect.h"

namespace {
TEST(AtlasRules, SizeFollowsThePointSize) {
  // The pairs 20/21 and 40/41 sit on either side of each size step, so an off-by-one in a
  // comparison fails here.
  const struct {
    uint32_t points, size;
  } cases[] = {{1, 256}, {20, 256}, {21, 512}, {40, 512}, {41, 1024}, {200, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " points");
    EXPECT_EQ(AtlasSizeForPointSize(c.points), c.size);
  }
}

TEST(AtlasRules, OnlyTheBlueByteUpperNibbleBecomesCoverage) {
  // The upper nibble of the low byte moves to the alpha bits and the colour bits are filled: 0x80
  // gives 8, hence 0x8FFF. A zero nibble gives 0x0000 rather than 0x0FFF, which is why 0x0F and
  // 0x00FFFF0F both expect 0.
  const struct {
    uint32_t pixel;
    uint16_t texel;
  } cases[] = {{0x0F, 0x0000},       {0x10, 0x1FFF},       {0xFF, 0xFFFF}, {0x80, 0x8FFF},
               {0x00FFFF0F, 0x0000}, {0xFF000000, 0x0000}, {0x00000000, 0x0000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "pixel 0x" << c.pixel);
    EXPECT_EQ(CoverageTexel(c.pixel), c.texel);
  }
}

// Cell edges in whole texels. Right and bottom are exclusive, so right - left is the width.
struct CellTexels {
  int left, top, right, bottom;
};

// Turns a glyph's 0..1 texture coordinates back into texels. The code c must be at least 32, since
// the table starts at the space.
CellTexels TexelsOf(const TextFont& font, int c) {
  const GlyphCoords& g = font.glyphs[c - 32];
  // Adding 0.5 before the cast rounds to nearest; plain truncation would turn a product of 36.9999
  // into 36 and lose a texel.
  auto at = [](float f, uint32_t size) { return static_cast<int>(f * size + 0.5f); };
  return {at(g.left, font.atlasWidth), at(g.top, font.atlasHeight), at(g.right, font.atlasWidth),
          at(g.bottom, font.atlasHeight)};
}

D3DSURFACE_DESC TextureDesc(IDirect3DTexture8* texture) {
  // Zeroed first, so a failed GetLevelDesc leaves values that the callers' size checks reject.
  D3DSURFACE_DESC desc = {};
  texture->GetLevelDesc(0, &desc);
  return desc;
}

class GlyphAtlas : public TextDeviceTest {};

TEST_F(GlyphAtlas, BuildsAManagedSquareTextureSizedByThePointSize) {
  const struct {
    uint32_t points, size;
  } cases[] = {{20, 256}, {21, 512}, {40, 512}, {41, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " points");
    TextFont font("Arial", c.points, FONT_BOLD);
    ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
    EXPECT_EQ(font.device, device);
    EXPECT_EQ(font.atlasWidth, c.size);
    EXPECT_EQ(font.atlasHeight, c.size);
    EXPECT_EQ(font.atlasScale, 1.0f);
    ASSERT_NE(font.texture, nullptr);
    const D3DSURFACE_DESC desc = TextureDesc(font.texture);
    EXPECT_EQ(desc.Width, c.size);
    EXPECT_EQ(desc.Height, c.size);
    EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(font.texture->GetLevelCount(), 1u);
    // The last row of cells must lie inside the atlas.
    for (int ch = 32; ch <= 126; ++ch) EXPECT_LE(font.glyphs[ch - 32].bottom, 1.0f) << ch;
  }
}

HRESULT STDMETHODCALLTYPE CapsLimitedTo512(IDirect3DDevice8* self, D3DCAPS8* caps);
// The replacement is a plain function with no context argument, so it finds the original method
// through this pointer. It must be set before the redirected slot is called.
TextSlotRedirect* capsRedirect = nullptr;

HRESULT STDMETHODCALLTYPE CapsLimitedTo512(IDirect3DDevice8* self, D3DCAPS8* caps) {
  using GetCaps = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, D3DCAPS8*);
  HRESULT hr = capsRedirect->original<GetCaps>()(self, caps);
  // Only the width is lowered, after the real call has filled the structure; every other
  // capability stays as the device reports it.
  caps->MaxTextureWidth = 512;
  return hr;
}

TEST_F(GlyphAtlas, DeviceTextureLimitHalvesTheAtlasAndDoublesTheUnits) {
  // A 25-point font fits a 512 atlas at full resolution; the clamped 50-point
  // font is rasterised at half the DPI, so its cells must match texel for texel.
  TextFont reference("Arial", 25, FONT_BOLD);
  ASSERT_EQ(reference.BuildGlyphAtlas(device), S_OK);
  ASSERT_EQ(reference.atlasWidth, 512u);

  // 50 points asks for a 1024 atlas. With the width limited to 512 the scale becomes 512 / 1024 =
  // 0.5.
  TextFont font("Arial", 50, FONT_BOLD);
  {
    // The inner block confines the redirect to this one build; the checks below run after it has
    // gone out of scope.
    TextSlotRedirect redirect(device, kGetDeviceCapsSlot, reinterpret_cast<void*>(CapsLimitedTo512));
    capsRedirect = &redirect;
    ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
    capsRedirect = nullptr;
  }
  EXPECT_EQ(font.atlasWidth, 512u);
  EXPECT_EQ(font.atlasHeight, 512u);
  EXPECT_EQ(font.atlasScale, 0.5f);
  EXPECT_EQ(TextureDesc(font.texture).Width, 512u);
  for (int c = 32; c <= 126; ++c) {
    SCOPED_TRACE(testing::Message() << "code " << c);
    const CellTexels cell = TexelsOf(font, c), same = TexelsOf(reference, c);
    EXPECT_EQ(cell.left, same.left);
    EXPECT_EQ(cell.right, same.right);
    EXPECT_EQ(cell.bottom, same.bottom);
    // Advances and heights are in unscaled units, so they are the texel size divided by
    // atlasScale: a cell 9 texels wide advances by 18.
    EXPECT_EQ(font.Advance(c), 2.0f * float(cell.right - cell.left));
    EXPECT_EQ(font.GlyphHeight(c), 2.0f * float(cell.bottom - cell.top));
  }
}

TEST_F(GlyphAtlas, EveryPrintableGlyphHasItsOwnCellWithCoverage) {
  TextFont font("Arial", 10, FONT_BOLD);
  ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
  // The table has an entry for code 127 at index 95, but no glyph is built for it, so its
  // coordinates stay zero.
  const GlyphCoords& del = font.glyphs[127 - 32];
  EXPECT_EQ(del.left, 0.0f);
  EXPECT_EQ(del.top, 0.0f);
  EXPECT_EQ(del.right, 0.0f);
  EXPECT_EQ(del.bottom, 0.0f);

  std::vector<CellTexels> cells;
  for (int c = 32; c <= 126; ++c) cells.push_back(TexelsOf(font, c));
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "code " << i + 32);
    const CellTexels& a = cells[i];
    EXPECT_GT(a.right, a.left);
    EXPECT_GT(a.bottom, a.top);
    EXPECT_GE(a.left, 0);
    EXPECT_LE(a.right, int(font.atlasWidth));
    EXPECT_LE(a.bottom, int(font.atlasHeight));
    // Starting at i + 1 tests each pair once. Cells that share an edge count as apart, because
    // right and bottom are exclusive.
    for (size_t j = i + 1; j < cells.size(); ++j) {
      const CellTexels& b = cells[j];
      const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top ||
                         b.bottom <= a.top;
      EXPECT_TRUE(apart) << "overlaps code " << j + 32;
    }
  }

  D3DLOCKED_RECT locked = {};
  // The checks between here and UnlockRect are all EXPECT, which do not return from the test, so a
  // failure among them still reaches the unlock.
  ASSERT_EQ(font.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  auto texel = [&](int x, int y) {
    // Pitch is in bytes and may exceed two bytes per texel times the width, so the row offset is
    // added before the cast to 16-bit texels.
    return reinterpret_cast<const uint16_t*>(static_cast<const char*>(locked.pBits) +
                                             y * locked.Pitch)[x];
  };
  int oddTexels = 0;
  for (int y = 0; y < int(font.atlasHeight); ++y) {
    for (int x = 0; x < int(font.atlasWidth); ++x) {
      const uint16_t t = texel(x, y);
      // The low 12 bits are red, green and blue: 0x3FFF passes as white with coverage 3, while
      // 0x3000 is counted. Counting gives one failure instead of up to 65,536.
      if (t != 0 && (t & 0x0FFF) != 0x0FFF) ++oddTexels;
    }
  }
  EXPECT_EQ(oddTexels, 0) << "texels must be white with coverage, or 0";
  for (int c = 32; c <= 126; ++c) {
    const CellTexels& cell = cells[c - 32];
    int covered = 0;
    for (int y = cell.top; y < cell.bottom; ++y) {
      for (int x = cell.left; x < cell.right; ++x) covered += texel(x, y) != 0;
    }
    if (c == ' ') {
      EXPECT_EQ(covered, 0) << "the space has no ink";
    } else {
      EXPECT_GT(covered, 0) << "no ink for code " << c;
    }
  }
  font.texture->UnlockRect(0);
}

TEST_F(GlyphAtlas, ASecondBuildReleasesWhatTheFirstMade) {
  TextFont font("Arial", 10, FONT_BOLD);
  ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
  ASSERT_EQ(font.CreateDeviceResources(), S_OK);
  IDirect3DTexture8* first = font.texture;
  IDirect3DVertexBuffer8* buffer = font.vertexBuffer;
  // The extra references keep both objects alive through the second build, so their counts can
  // still be read afterwards.
  first->AddRef();
  buffer->AddRef();
  ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
  EXPECT_NE(font.texture, nullptr);
  // The rebuild replaces only the texture; the vertex buffer and state blocks stay empty until
  // CreateDeviceResources is called again.
  EXPECT_EQ(font.vertexBuffer, nullptr);
  EXPECT_EQ(font.savedStateBlock, 0u);
  EXPECT_EQ(font.textStateBlock, 0u);
  EXPECT_EQ(font.panelStateBlock, 0u);
  // Release returns the remaining count, so 0 means the test held the last reference and the font
  // had dropped its own.
  EXPECT_EQ(first->Release(), 0u) << "the first atlas was kept";
  EXPECT_EQ(buffer->Release(), 0u) << "the first vertex buffer was kept";
  EXPECT_EQ(font.ReleaseTexture(), S_OK);
  EXPECT_EQ(font.texture, nullptr);
  EXPECT_EQ(font.device, nullptr);
}

HRESULT STDMETHODCALLTYPE RefusingLockRect(IDirect3DTexture8*, UINT, D3DLOCKED_RECT* locked,
                                           const RECT*, DWORD) {
  // A null pointer makes any write that ignores the failed status fault at once.
  locked->pBits = nullptr;
  return D3DERR_INVALIDCALL;
}

int unlockRectCalls = 0;
HRESULT STDMETHODCALLTYPE CountingUnlockRect(IDirect3DTexture8*, UINT) {
  ++unlockRectCalls;
  return D3D_OK;
}

TEST_F(GlyphAtlas, ARefusedTextureLockWritesNothingAndReturnsItsStatus) {
  // The redirects need a live texture before the font has made its own. Replacing the slot through
  // this one also affects the font's texture, as both share a method table, so the probe is
  // released only after the redirects end.
  IDirect3DTexture8* probe = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &probe), D3D_OK);
  TextFont font("Arial", 10, FONT_BOLD);
  HRESULT hr;
  // The counter is global, so it is cleared here in case the test is repeated in one process.
  unlockRectCalls = 0;
  {
    TextSlotRedirect lock(probe, kTextureLockRectSlot, reinterpret_cast<void*>(RefusingLockRect));
    TextSlotRedirect unlock(probe, kTextureUnlockRectSlot,
                            reinterpret_cast<void*>(CountingUnlockRect));
    hr = font.BuildGlyphAtlas(device);
  }
  probe->Release();
  EXPECT_EQ(hr, D3DERR_INVALIDCALL);
  EXPECT_EQ(unlockRectCalls, 0) << "nothing was locked";
  EXPECT_NE(font.texture, nullptr) << "the texture stays for teardown";
}

// The DISABLED_ prefix makes GoogleTest skip this unless disabled tests are requested. It prints a
// timing and asserts nothing.
TEST_F(GlyphAtlas, DISABLED_BuildGlyphAtlasMedianTime) {
  std::vector<double> ms;
  LARGE_INTEGER frequency, start, stop;
  QueryPerformanceFrequency(&frequency);
  for (int run = 0; run < 7; ++run) {
    // A new font for each run means no build has an earlier atlas to release, and construction
    // stays outside the timed span.
    TextFont font("Arial", 10, FONT_BOLD);
    QueryPerformanceCounter(&start);
    font.BuildGlyphAtlas(device);
    QueryPerformanceCounter(&stop);
    // Ticks to milliseconds: 25,000 ticks at 10,000,000 per second is 2.5 ms.
    ms.push_back(1000.0 * double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart));
  }
  // Sorting puts the median in the middle: with seven runs, index 3 has three values on each side,
  // so one slow run does not shift it much.
  std::sort(ms.begin(), ms.end());
  std::printf("BuildGlyphAtlas (Arial 10 bold, 256 atlas): median %.2f ms over %zu runs\n",
              ms[ms.size() / 2], ms.size());
}
}  // namespace
