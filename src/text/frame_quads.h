// The quads the overlay frame lays out, in the order they are drawn: each
// run and each operation's quads a stretch of them. A quad is written only
// where it differs from what lies there, so what the previous frame left
// stays, and a stretch that finds its quads as the previous frame left them
// knows they have stayed the same for a frame.
#pragma once
#include <windows.h>

#include "text/quad_writers.h"

// Quads one frame lays out: more than every text of the link block and every
// name tag hold. A frame that lays out more still draws every quad, and
// leaves nothing for the next frame to repeat.
inline constexpr UINT FrameLaidOutQuads = 16384;

// The quads from `first` on (below FrameLaidOutQuads), as far as the caller's
// stretch goes.
const QuadCorners* LaidOutQuads(UINT first);
// Puts `q` at `at`; true when it differs from what lay there.
bool LayOutQuad(UINT at, const QuadCorners& q);
// Moves `count` quads from `from` to `to` (the stretches may overlap).
void MoveLaidOutQuads(UINT to, UINT from, UINT count);
