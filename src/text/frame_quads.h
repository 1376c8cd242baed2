// The quads the overlay frame lays out, in the order they are drawn: each
// run and each operation's quads a stretch of them. There are two sets, this
// frame's and the last frame's: what the last frame laid out stays where it
// lay all through this one, so an operation found again takes its quads from
// there wherever this frame's order puts it, and a stretch whose quads are
// those the last frame had at the same place knows they have stayed the same
// for a frame. A frame that lays out what the last one did, where it did,
// writes and copies nothing: it shares the last frame's set until its first
// quad that differs or comes from elsewhere, and only then copies what it has
// so far into the other set and goes on there.
//
// This frame's quads are also cut into pieces, one for each drawing
// operation (a text, a panel): the ring keeps each piece's vertices on its
// own (frame_batch_places.h), so that a text that changes leaves the texts
// drawn with it where they lie.
#pragma once
#include <windows.h>

#include "text/quad_writers.h"

// Quads one frame lays out: more than every text of the link block and every
// name tag hold. A frame that lays out more still draws every quad, and
// leaves nothing for the next frame to repeat.
inline constexpr UINT FrameLaidOutQuads = 16384;

// A frame opens: the last frame's quads are left as they lie.
void StartLaidOutQuads();
// This frame's quads from `first` on (below FrameLaidOutQuads), as far as
// the caller's stretch goes.
const QuadCorners* LaidOutQuads(UINT first);
// The last frame's quads from `first` on, as LaidOutQuads.
const QuadCorners* LastFrameQuads(UINT first);
// Puts `q` at `at` in this frame's quads; true when it differs from what the
// last frame had there.
bool LayOutQuad(UINT at, const QuadCorners& q);
// Copies the last frame's `count` quads from `from` to `to` in this frame's;
// true when they differ from what the last frame had at `to`. Both stretches
// lie below FrameLaidOutQuads.
bool TakeLastFrameQuads(UINT to, UINT from, UINT count);

// Pieces of this frame's quads. The quads laid out from `first` on begin a
// new piece (an operation begins); with every piece taken, the latest goes on.
void StartPiece(UINT first);
// A quad of the latest piece differs from what the last frame had at its place.
void PieceChanged();
// No pieces: the frame opens, or its quads start again from their beginning.
void ForgetPieces();
// Where the piece holding quad `at` ends, at most at `end`, and whether any
// of its quads differs from what the last frame had at its place (true for a
// quad no piece holds).
UINT PieceEnd(UINT at, UINT end, bool* changed);
