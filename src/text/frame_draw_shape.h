// The shape of the overlay frame's draws: how many quads one holds, how many
// vertices its quads make, and how much a draw from memory may hold.
#pragma once
#include <windows.h>

#include "text/text_frame.h"
#include "text/text_vertex_formats.h"

// Quads of one draw, at most: all of any one text the overlay draws.
inline constexpr UINT FrameRunQuads = 4096;
static_assert(FrameRunQuads * QuadVertices * LargestVertexBytes <= TextFrameRingBytes,
              "a run fits in the ring");
// World text placed in world space waits for one draw of at most this many quads.
inline constexpr UINT FrameStagedWorldQuads = 2048;
// Vertices drawn from memory: the staged world text, or a batch that changed
// since the last frame.
inline constexpr UINT FrameMemoryBytes = FrameStagedWorldQuads * QuadVertices * sizeof(WorldVertex);

inline UINT VerticesPerQuad(const FrameDrawKey& key) {
  return key.primitive == D3DPT_TRIANGLESTRIP ? PanelVertices : QuadVertices;
}

// Panels joined in one strip: each after the first is preceded by the last
// corner before it and its own first corner again, four triangles of no area
// that keep every panel's triangles in the order and the winding they have
// drawn alone.
inline constexpr UINT StripJoinVertices = 2;

// A piece (one operation's quads, frame_quads.h) is kept as six vertices a
// quad: a glyph's two triangles, or a panel's four corners with its first
// and last repeated. Pieces of panels side by side are then the joined
// strip, less its first vertex and its last: a draw of them begins one
// vertex in and leaves the last out.
inline constexpr UINT PieceVerticesPerQuad = 6;
static_assert(PieceVerticesPerQuad == QuadVertices &&
              PieceVerticesPerQuad == PanelVertices + StripJoinVertices);
inline constexpr UINT StripPieceEdgeVertices = 1;  // left out at either end of a draw

// Vertices of a draw of `quads` quads.
inline UINT DrawVertices(const FrameDrawKey& key, UINT quads) {
  if (key.primitive != D3DPT_TRIANGLESTRIP) return quads * QuadVertices;
  return quads == 0 ? 0 : quads * (PanelVertices + StripJoinVertices) - StripJoinVertices;
}

// Primitives of a draw of `vertices` vertices.
inline UINT DrawPrimitives(D3DPRIMITIVETYPE primitive, UINT vertices) {
  return primitive == D3DPT_TRIANGLESTRIP ? vertices - 2 : vertices / 3;
}
