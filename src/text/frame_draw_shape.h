// The shape of the overlay frame's draws: how many quads one holds, how many
// vertices its quads make, and how much a draw from memory may hold.
#pragma once
#include <windows.h>

#include "text/text_frame.h"
#include "text/text_vertex_formats.h"

// A quad of the frame (a glyph's or a panel's) is kept and drawn as its four
// corners, in the order the quad writers give them (quad_writers.h), and
// drawn as two triangles of an indexed list (frame_quad_indices.h). A piece
// (one operation's quads, frame_quads.h) is its quads' corners one after
// another, and pieces side by side are one draw.
inline constexpr UINT PieceVerticesPerQuad = QuadCornerVertices;
inline constexpr UINT IndicesPerQuad = 6;
inline constexpr UINT TrianglesPerQuad = 2;

// Quads of one draw, at most: all of any one text the overlay draws.
inline constexpr UINT FrameRunQuads = 4096;
static_assert(FrameRunQuads * PieceVerticesPerQuad * LargestVertexBytes <= TextFrameRingBytes,
              "a run fits in the ring");
// World text placed in world space waits for one draw of at most this many quads.
inline constexpr UINT FrameStagedWorldQuads = 2048;
// Vertices drawn from memory: the staged world text, or a batch that changed
// since the last frame.
inline constexpr UINT FrameMemoryBytes =
    FrameStagedWorldQuads * PieceVerticesPerQuad * sizeof(WorldVertex);

// Vertices of a draw of `quads` quads.
inline UINT DrawVertices(UINT quads) { return quads * PieceVerticesPerQuad; }
