// The indices the overlay frame draws its quads with. Each quad of the frame
// is its four corners and is drawn as its two triangles of an indexed list
// (QuadTriangleCorners, quad_writers.h): the triangles, in the same order,
// of the six vertices an operation drawn on its own writes, and those of a
// panel's strip. A draw
// from the ring takes them from an index buffer made once (the font's
// quadIndexBuffer), a draw from memory from the same indices in memory.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include "text/frame_draw_shape.h"

// Quads the indices cover: as many as one run holds. A draw of more quads is
// made in several.
inline constexpr UINT QuadIndexQuads = FrameRunQuads;
inline constexpr UINT QuadIndexBytes = QuadIndexQuads * IndicesPerQuad * sizeof(WORD);
static_assert(QuadIndexQuads * PieceVerticesPerQuad <= 0x10000,
              "16-bit indices reach every corner");

// The indices of QuadIndexQuads quads, the i-th quad's corners 4i to 4i + 3.
const WORD* QuadIndices();
// Makes the index buffer of QuadIndices; null when the device refuses it
// (the frame then draws operation by operation).
IDirect3DIndexBuffer8* MakeQuadIndexBuffer(IDirect3DDevice8* device);
