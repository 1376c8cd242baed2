// TextFont: a glyph-atlas text renderer on a borrowed Direct3D 8 device.
//
// Text is single-byte: 32..127 take room, 0x01 + four bytes (blue, green, red,
// alpha) switches the colour, 0x09 tabs to the next 50-unit stop, 0x0A breaks the
// line, every other byte is ignored. Colour bytes may be 0, so a text's end is
// found by reading it, never by searching for a NUL. Every operation that reads
// a text also takes the size of the storage it lives in (TextUnbounded when the
// caller knows the text is properly ended): nothing past that storage is read,
// and an escape cut short by the storage's end ends the text.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstddef>
#include <cstdint>

#include "text/text_codes.h"

inline constexpr uint32_t FONT_BOLD = 1;
inline constexpr uint32_t FONT_ITALIC = 2;
inline constexpr uint32_t FONT_DEPTH_TEST = 4;

inline constexpr uint32_t DRAW_CENTRED = 1;  // world text: centred on the origin
inline constexpr uint32_t DRAW_NO_CULL = 2;  // world text: no back-face culling
inline constexpr uint32_t DRAW_SMOOTH = 4;   // linear filtering of the atlas

inline constexpr size_t TextUnbounded = SIZE_MAX;

struct GlyphCoords {
  float left, top, right, bottom;  // texture coordinates, 0..1
};

struct TextExtent {
  int32_t width;   // widest line, in text units
  int32_t height;  // lines times line height, in text units
};

class TextFont {
 public:
  TextFont(const char* faceName, uint32_t pointSize, uint32_t flags);
  ~TextFont();
  TextFont(const TextFont&) = delete;
  TextFont& operator=(const TextFont&) = delete;

  // Atlas (built once per device; the texture is managed and survives resets).
  HRESULT BuildGlyphAtlas(IDirect3DDevice8* device);
  // Releases what a reset keeps (the atlas) and forgets the device.
  HRESULT ReleaseTexture();

  // Vertex buffers, the index buffer and state blocks, released and made
  // again around a reset. Every device object of the renderer is made here
  // or by BuildGlyphAtlas, never while drawing.
  HRESULT CreateDeviceResources();
  HRESULT ReleaseDeviceResources();
  // For the end of the process, when the device may no longer answer: lets go
  // of every device object without a call into Direct3D, leaving them to the
  // system. Teardown after it finds nothing to release.
  void ForgetDeviceObjects();

  // Measuring and wrapping.
  HRESULT MeasureText(const char* text, TextExtent* out, float wrapWidth,
                      size_t storage = TextUnbounded) const;
  // Re-flows `text` in place to `width`; the result is cut so that it and its
  // NUL fit in `storage` bytes.
  HRESULT WrapText(char* text, float width, size_t storage = TextUnbounded) const;

  // Drawing; each saves the device state first and puts it back last (inside
  // the overlay frame, text_frame.h, the frame does that once for all). Where
  // the device will not save the host's state, nothing is drawn and the
  // failure is returned.
  HRESULT DrawScreenText(float x, float y, D3DCOLOR colour, const char* text, float wrapX,
                         uint32_t flags, size_t storage = TextUnbounded);
  // r, g, b, a: the starting colour, each 0..1, taken to the nearest of the
  // 256 steps an escape's bytes give.
  HRESULT DrawWorldText(const char* text, uint32_t flags, float r, float g, float b, float a,
                        size_t storage = TextUnbounded);
  HRESULT DrawRect(float centreX, float top, float width, float height, float pad,
                   D3DCOLOR colour);
  HRESULT DrawTextBox(float centreX, float centreY, float pad, D3DCOLOR boxColour,
                      D3DCOLOR textColour, const char* text, uint32_t flags,
                      size_t storage = TextUnbounded);

  // Derived measures, in text units: 0 for a code outside 32..127. Inline:
  // every drawn and measured character asks for them.
  float Advance(unsigned char c) const {
    if (c < TextFirstCharacter || c > TextLastCharacter || atlasScale == 0.0f) return 0.0f;
    const GlyphCoords& g = glyphs[c - TextFirstCharacter];
    return (g.right - g.left) * static_cast<float>(atlasWidth) / atlasScale;
  }
  float GlyphHeight(unsigned char c) const {
    if (c < TextFirstCharacter || c > TextLastCharacter || atlasScale == 0.0f) return 0.0f;
    const GlyphCoords& g = glyphs[c - TextFirstCharacter];
    return (g.bottom - g.top) * static_cast<float>(atlasHeight) / atlasScale;
  }
  float LineHeight() const { return GlyphHeight(' '); }

  char faceName[80];
  uint32_t pointSize;
  uint32_t flags;
  IDirect3DDevice8* device = nullptr;  // borrowed
  // The objects made on the device, each owned here and each on the one list
  // that makes, releases and forgets them (text_device_objects.cpp); a field
  // added here and not there does not compile. Interfaces first, then tokens:
  // the check counts bytes, and no padding may lie between them.
  IDirect3DTexture8* texture = nullptr;
  IDirect3DVertexBuffer8* vertexBuffer = nullptr;
  // The overlay frame's dynamic vertex buffer and the indices of its quads (text_frame.h).
  IDirect3DVertexBuffer8* frameVertexBuffer = nullptr;
  IDirect3DIndexBuffer8* quadIndexBuffer = nullptr;
  DWORD savedStateBlock = 0;
  DWORD textStateBlock = 0;
  DWORD panelStateBlock = 0;
  // Where the overlay frame captures the host's states on a device that will
  // not tell them (text_frame.h).
  DWORD frameStateBlock = 0;
  // Not device objects from here on.
  uint32_t atlasWidth = 0;
  uint32_t atlasHeight = 0;
  float atlasScale = 1.0f;
  GlyphCoords glyphs[96] = {};  // codes 32..127 at index code - 32
};

// The library's one renderer: "Arial", 10 points, bold.
extern TextFont textFont;
