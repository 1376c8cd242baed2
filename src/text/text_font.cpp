// Construction and teardown of the renderer.
#include "text/text_font.h"

#include <cstring>

#include "text/text_codes.h"

TextFont::TextFont(const char* name, uint32_t size, uint32_t fontFlags)
    : faceName{}, pointSize(size), flags(fontFlags) {
  // A null name leaves faceName empty; one over 79 bytes keeps its first 79.
  if (name) {
    strncpy(faceName, name, sizeof(faceName) - 1);
    faceName[sizeof(faceName) - 1] = '\0';
  }
}

TextFont::~TextFont() {
  // Comes first because ReleaseTexture also forgets the device these were made on.
  ReleaseDeviceResources();
  ReleaseTexture();
}

