// Rasterises the printable characters of one GDI font into a DIB section and
// packs them, row by row, into one A4R4G4B4 texture: the glyph atlas.
#include "text/glyph_atlas.h"

#include <cstring>

#include "text/text_codes.h"
#include "text/text_font.h"
#include "text/text_frame.h"

namespace {
constexpr uint32_t kSmallAtlas = 256;
constexpr uint32_t kMediumAtlas = 512;
constexpr uint32_t kLargeAtlas = 1024;
constexpr uint32_t kSmallAtlasMaxPoints = 20;
constexpr uint32_t kMediumAtlasMaxPoints = 40;
constexpr unsigned char kFirstPacked = 32;   // the space
constexpr unsigned char kLastPacked = 126;   // the tilde; 127 keeps an empty cell
constexpr int kPointsPerInch = 72;
constexpr int kBoldWeight = 700;
constexpr int kNormalWeight = 400;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0;
constexpr int kCellGap = 1;  // a free texel column and row keep neighbours apart

// GDI objects of one build, deleted together however the build ends.
struct GdiSurface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HFONT font = nullptr;
  const uint32_t* bits = nullptr;
  ~GdiSurface() {
    if (dc) DeleteDC(dc);
    if (bitmap) DeleteObject(bitmap);
    if (font) DeleteObject(font);
  }
};

HRESULT MakeSurface(GdiSurface& surface, uint32_t size) {
  surface.dc = CreateCompatibleDC(nullptr);
  if (!surface.dc) return E_FAIL;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(size);
  info.bmiHeader.biHeight = -static_cast<LONG>(size);  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  surface.bitmap = CreateDIBSection(surface.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!surface.bitmap || !bits) return E_FAIL;
  surface.bits = static_cast<const uint32_t*>(bits);
  SetMapMode(surface.dc, MM_TEXT);
  return S_OK;
}

void PackGlyphs(TextFont& font, HDC dc) {
  int x = 0, y = 0;
  const int width = static_cast<int>(font.atlasWidth);
  const float fw = static_cast<float>(font.atlasWidth);
  const float fh = static_cast<float>(font.atlasHeight);
  for (int c = kFirstPacked; c <= kLastPacked; ++c) {
    const char character = static_cast<char>(c);
    SIZE extent = {};
    GetTextExtentPoint32A(dc, &character, 1, &extent);
    if (x + extent.cx + kCellGap > width) {
      x = 0;
      y += extent.cy + kCellGap;
    }
    ExtTextOutA(dc, x, y, ETO_OPAQUE, nullptr, &character, 1, nullptr);
    font.glyphs[c - TextFirstCharacter] = {
        static_cast<float>(x) / fw, static_cast<float>(y) / fh,
        static_cast<float>(x + extent.cx) / fw, static_cast<float>(y + extent.cy) / fh};
    x += extent.cx + kCellGap;
  }
}

HRESULT CopyCoverage(IDirect3DTexture8* texture, const uint32_t* bits, uint32_t size) {
  D3DLOCKED_RECT locked = {};
  HRESULT hr = texture->LockRect(0, &locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  // A lock that "succeeds" without memory is left unwritten rather than trusted.
  if (locked.pBits) {
    auto* row = static_cast<unsigned char*>(locked.pBits);
    for (uint32_t r = 0; r < size; ++r, row += locked.Pitch) {
      auto* texels = reinterpret_cast<uint16_t*>(row);
      const uint32_t* pixels = bits + static_cast<size_t>(r) * size;
      for (uint32_t k = 0; k < size; ++k) texels[k] = CoverageTexel(pixels[k]);
    }
  }
  texture->UnlockRect(0);
  return locked.pBits ? S_OK : E_FAIL;
}
}  // namespace

uint32_t AtlasSizeForPointSize(uint32_t pointSize) {
  if (pointSize > kMediumAtlasMaxPoints) return kLargeAtlas;
  if (pointSize > kSmallAtlasMaxPoints) return kMediumAtlas;
  return kSmallAtlas;
}

uint16_t CoverageTexel(uint32_t dibPixel) {
  const uint32_t coverage = (dibPixel >> 4) & 0xF;
  return coverage ? static_cast<uint16_t>((coverage << 12) | 0x0FFF) : 0;
}

HRESULT TextFont::BuildGlyphAtlas(IDirect3DDevice8* newDevice) {
  // A second build (a second device) must not strand what the first one made:
  // the old state blocks belong to the old device, so they go while it is known.
  ReleaseDeviceResources();
  ReleaseTexture();
  // New glyphs measure anew: nothing an earlier frame laid out still holds.
  ForgetTextFrameVertices();
  if (!newDevice) return E_FAIL;

  device = newDevice;
  atlasScale = 1.0f;
  const uint32_t chosen = AtlasSizeForPointSize(pointSize);
  atlasWidth = atlasHeight = chosen;

  D3DCAPS8 caps = {};
  if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth != 0 &&
      atlasWidth > caps.MaxTextureWidth) {
    atlasWidth = atlasHeight = caps.MaxTextureWidth;
    atlasScale = static_cast<float>(caps.MaxTextureWidth) / static_cast<float>(chosen);
  }

  HRESULT hr = device->CreateTexture(atlasWidth, atlasHeight, 1, 0, D3DFMT_A4R4G4B4,
                                     D3DPOOL_MANAGED, &texture);
  if (FAILED(hr)) {
    texture = nullptr;
    return hr;
  }

  GdiSurface surface;
  if (FAILED(MakeSurface(surface, atlasWidth))) return E_FAIL;

  const int dpi = static_cast<int>(static_cast<float>(GetDeviceCaps(surface.dc, LOGPIXELSY)) *
                                   atlasScale);
  const int height = MulDiv(static_cast<int>(pointSize), dpi, kPointsPerInch);
  surface.font = CreateFontA(-height, 0, 0, 0, (flags & FONT_BOLD) ? kBoldWeight : kNormalWeight,
                             (flags & FONT_ITALIC) ? 1 : 0, 0, 0, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             VARIABLE_PITCH, faceName);
  if (!surface.font) return E_FAIL;

  HGDIOBJ oldBitmap = SelectObject(surface.dc, surface.bitmap);
  HGDIOBJ oldFont = SelectObject(surface.dc, surface.font);
  SetTextColor(surface.dc, kWhite);
  SetBkColor(surface.dc, kBlack);
  SetTextAlign(surface.dc, TA_LEFT | TA_TOP);
  PackGlyphs(*this, surface.dc);
  GdiFlush();

  hr = CopyCoverage(texture, surface.bits, atlasWidth);
  // Objects still selected into a DC are not deleted by GDI; put the defaults back.
  SelectObject(surface.dc, oldFont);
  SelectObject(surface.dc, oldBitmap);
  return FAILED(hr) ? hr : S_OK;
}
