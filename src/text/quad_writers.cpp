// The vertices of one quad from its corners and its glyph's place in the
// atlas: screen glyphs, world glyphs (moved into world space when given a
// matrix) and panels.
#include "text/quad_writers.h"

#include <cstring>

#include "text/text_vertex_formats.h"

namespace {
struct WorldPoint {
  float x, y, z;
};
}  // namespace

// Each vertex is stored field by field where it goes: building the corners
// first and copying them out makes the copy's loads wait on the stores just
// made (some 14 ns a quad against 2, measured on its own).
void WriteScreenQuad(BYTE* out, const GlyphCoords& g, const QuadCorners& q) {
  ScreenVertex* v = reinterpret_cast<ScreenVertex*>(out);
  v[0] = {q.left, q.bottom, ScreenTextDepth, 1.0f, q.colour, g.left, g.bottom};
  v[1] = {q.left, q.top, ScreenTextDepth, 1.0f, q.colour, g.left, g.top};
  v[2] = {q.right, q.bottom, ScreenTextDepth, 1.0f, q.colour, g.right, g.bottom};
  v[3] = {q.right, q.top, ScreenTextDepth, 1.0f, q.colour, g.right, g.top};
}

void WritePanel(BYTE* out, const QuadCorners& q) {
  PanelVertex* v = reinterpret_cast<PanelVertex*>(out);
  v[0] = {q.left, q.bottom, PanelDepth, 1.0f, q.colour};
  v[1] = {q.left, q.top, PanelDepth, 1.0f, q.colour};
  v[2] = {q.right, q.bottom, PanelDepth, 1.0f, q.colour};
  v[3] = {q.right, q.top, PanelDepth, 1.0f, q.colour};
}

void WriteWorldQuad(BYTE* out, const GlyphCoords& g, const QuadCorners& q,
                    const D3DMATRIX* world) {
  WorldPoint leftBottom = {q.left, q.bottom, 0.0f}, leftTop = {q.left, q.top, 0.0f};
  WorldPoint rightBottom = {q.right, q.bottom, 0.0f}, rightTop = {q.right, q.top, 0.0f};
  if (world) {
    const D3DMATRIX& m = *world;
    // Each corner is x * row 1 + y * row 2 + row 4, summed in that order; the
    // products are shared by the corners on the same edge.
    const WorldPoint left = {q.left * m._11, q.left * m._12, q.left * m._13};
    const WorldPoint right = {q.right * m._11, q.right * m._12, q.right * m._13};
    const WorldPoint bottom = {q.bottom * m._21, q.bottom * m._22, q.bottom * m._23};
    const WorldPoint top = {q.top * m._21, q.top * m._22, q.top * m._23};
    auto corner = [&m](const WorldPoint& x, const WorldPoint& y) {
      return WorldPoint{x.x + y.x + m._41, x.y + y.y + m._42, x.z + y.z + m._43};
    };
    leftBottom = corner(left, bottom);
    leftTop = corner(left, top);
    rightBottom = corner(right, bottom);
    rightTop = corner(right, top);
  }
  WorldVertex* v = reinterpret_cast<WorldVertex*>(out);
  v[0] = {leftBottom.x, leftBottom.y, leftBottom.z, q.colour, g.left, g.bottom};
  v[1] = {leftTop.x, leftTop.y, leftTop.z, q.colour, g.left, g.top};
  v[2] = {rightBottom.x, rightBottom.y, rightBottom.z, q.colour, g.right, g.bottom};
  v[3] = {rightTop.x, rightTop.y, rightTop.z, q.colour, g.right, g.top};
}

void WriteQuadTriangles(BYTE* out, const BYTE* corners, UINT stride) {
  for (UINT i = 0; i < QuadVertices; ++i)
    std::memcpy(out + i * stride, corners + QuadTriangleCorners[i] * stride, stride);
}
