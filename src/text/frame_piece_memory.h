// What the overlay frame remembers of the pieces it drew (a piece is one
// operation's quads, frame_quads.h): for this frame and the last, each
// piece's content hash, how it is drawn, where its quads lay in that frame's
// laid-out quads and where its vertices lie in the ring, if they were put
// there. A piece of this frame is found among the last frame's by its place
// (its quads unchanged where they lay, no hash needed), by its content (a
// hash of its quads and how they are drawn, the quads then compared), or,
// when it may move, by its form: the same glyphs in the same colours, drawn
// from the ring's vertices moved (frame_piece_moves.h). Fixed storage; what
// a frame does not remember is gone at its close. Nothing here calls the
// device: frame_batch_places.cpp decides what becomes of each piece.
#pragma once
#include <windows.h>
#include <cstdint>

#include "text/moving_shaders.h"
#include "text/quad_writers.h"
#include "text/text_frame.h"

// Pieces a frame remembers, at most: those it can draw from where they lie.
inline constexpr int FrameRememberedPieces = 512;

// A piece as a frame placed it: how its vertices are made, its quads (in that
// frame's laid-out quads), the hash of its content and where its vertices lie.
struct PlacedPiece {
  uint64_t hash = 0;
  DWORD fvf = 0;
  UINT stride = 0;
  D3DPRIMITIVETYPE primitive = D3DPT_TRIANGLELIST;
  UINT first = 0, quads = 0;
  UINT generation = 0, offset = 0;  // in the ring; generation 0 while it is not there
  // In the ring: frames it has been drawn from where it lies; in memory:
  // frames it was held back there, unchanged.
  UINT quietFrames = 0;
  // Of a piece that may move (frame_piece_moves.h): the hash of its form,
  // and in the ring how its vertices are drawn.
  uint64_t formHash = 0;
  PieceMove move;
  bool fromConstants = false;  // drawn from constants (constant_text_shader.h)
};

// A piece of this frame's draw: its quads, and what the last frame knew of them.
struct DrawPiece {
  UINT first = 0, quads = 0;
  uint64_t hash = 0;
  const PlacedPiece* seen = nullptr;  // the last frame's piece of the same content, or moved
  uint64_t formHash = 0;
  PieceMove move;  // how the ring's vertices of `seen` draw it
  // Not in the ring, it is drawn from constants, not memory (constant_text_shader.h).
  bool byConstants = false;
};

// At the frame's opening: this frame remembers nothing yet, the last frame's
// pieces are there to be found.
void StartPieceMemory();
// Finds the last frame's piece with the quads of `piece` (setting its hash,
// `seen` and move): the one that began at its first quad with as many quads
// when none of them `changed` since, else one found by the hash of its
// content, else, when `mayMove`, one it is moved from.
void FindPiece(DrawPiece& piece, const FrameDrawKey& key, bool changed, bool mayMove);
// Remembers this frame's piece, for the next frame to find: in the ring at
// `offset` of `generation`, or (generation 0) not there, drawn from
// constants where `piece.byConstants`.
void RememberPiece(const DrawPiece& piece, const FrameDrawKey& key, UINT generation, UINT offset,
                   UINT quietFrames);
// Pieces this frame has remembered so far.
int RememberedPieceCount();
// The pieces this frame remembered from the `first`-th on are remembered as
// not in the ring: the next frame puts them there again, where they lie then.
void PlaceAgainFrom(int first);
// The quads of the pieces that may move, as their vertices at `offset` in the
// ring have them (a piece's quads are copied there when it goes in).
QuadCorners* RingQuadsAt(UINT offset);
// At the frame's close: what this frame remembered is what the next finds;
// nothing when `overflowed`.
void EndPieceMemory(bool overflowed);
// Forgets every piece.
void ForgetPlacedPieces();
