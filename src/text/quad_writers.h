// The vertices of one quad, made from its corners (quad_writers.cpp): what
// both the operations drawing on their own and the overlay frame write.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstdint>

#include "text/text_font.h"
#include "text/text_vertex_formats.h"

// A glyph's cell or a panel, from which its vertices follow: the edges (for
// world text `bottom` is the lower y, where the pen stands), the colour, and
// the glyph, an index into TextFont::glyphs.
struct QuadCorners {
  float left, top, right, bottom;
  D3DCOLOR colour;
  uint32_t glyph;
};
static_assert(sizeof(QuadCorners) == 24, "compared byte for byte: no padding");

// The four corners of a quad, in the order every draw uses: left bottom,
// left top, right bottom, right top (a panel's strip). Four ScreenVertex,
// WorldVertex or PanelVertex; `out` may be a locked write-only buffer: it is
// never read.
void WriteScreenQuad(BYTE* out, const GlyphCoords& g, const QuadCorners& q);
// A world quad's corners are moved by `world` when it is given (world_transforms.h).
void WriteWorldQuad(BYTE* out, const GlyphCoords& g, const QuadCorners& q, const D3DMATRIX* world);
void WritePanel(BYTE* out, const QuadCorners& q);

// A quad's two triangles, (left bottom, left top, right bottom) and (right
// top, right bottom, left top), as the corners above they take: the six
// vertices of a glyph drawn on its own, and the indices of every quad the
// overlay frame draws (its index buffer, device_object_makers.h).
inline constexpr UINT QuadTriangleCorners[QuadVertices] = {0, 1, 2, 3, 2, 1};
inline constexpr bool CornerIsRight(UINT corner) { return corner >= 2; }
inline constexpr bool CornerIsBottom(UINT corner) { return corner % 2 == 0; }
// A glyph drawn without indices: its triangles' QuadVertices vertices, from
// the four corners at `corners`, `stride` bytes each.
void WriteQuadTriangles(BYTE* out, const BYTE* corners, UINT stride);
