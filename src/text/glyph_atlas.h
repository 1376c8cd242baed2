// The two rules of the glyph atlas that need no device: the atlas size a point
// size asks for, and the texel a rasterised pixel becomes.
#pragma once
#include <cstdint>

// 256, 512 or 1024 texels square, before the device's texture limit applies.
uint32_t AtlasSizeForPointSize(uint32_t pointSize);

// A 32-bit DIB pixel of white-on-black GDI text (blue in the lowest byte) as an
// A4R4G4B4 texel: white, with the blue byte's upper nibble as coverage.
uint16_t CoverageTexel(uint32_t dibPixel);
