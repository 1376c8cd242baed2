// Construction, teardown and the derived measures of the renderer.
#include "text/text_font.h"

#include <cstring>

#include "text/text_codes.h"

TextFont::TextFont(const char* name, uint32_t size, uint32_t fontFlags)
    : faceName{}, pointSize(size), flags(fontFlags) {
  if (name) {
    strncpy(faceName, name, sizeof(faceName) - 1);
    faceName[sizeof(faceName) - 1] = '\0';
  }
}

TextFont::~TextFont() {
  ReleaseDeviceResources();
  ReleaseTexture();
}

float TextFont::Advance(unsigned char c) const {
  if (c < TextFirstCharacter || c > TextLastCharacter || atlasScale == 0.0f) return 0.0f;
  const GlyphCoords& g = glyphs[c - TextFirstCharacter];
  return (g.right - g.left) * static_cast<float>(atlasWidth) / atlasScale;
}

float TextFont::GlyphHeight(unsigned char c) const {
  if (c < TextFirstCharacter || c > TextLastCharacter || atlasScale == 0.0f) return 0.0f;
  const GlyphCoords& g = glyphs[c - TextFirstCharacter];
  return (g.bottom - g.top) * static_cast<float>(atlasHeight) / atlasScale;
}
