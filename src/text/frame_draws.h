// The overlay frame's quads on their way to the device: each batch's quads
// are a piece, placed in a draw of its key, and when the frame closes every
// draw is written into the frame's one dynamic vertex buffer and drawn from
// it, each quad four indexed corners.
//
// Buys, on any device:
//  - a piece joins the latest draw of its key that nothing drawn after it
//    shares a pixel with: the chat box's and the typing line's panels are one
//    draw, the chat lines another, all name tags one (world text placed in
//    world space): a call per draw, not per text. Quads drawn apart (the
//    typed text, SetFrameDrawsApart) share draws only among themselves;
//  - a draw whose key, bounds, transforms and quads equal those of the last
//    frame's draw of the same place is drawn from where that one's vertices
//    lie: a frame in which nothing changed locks nothing and hands over no
//    vertex byte, and a keystroke on the typing line hands over its own few
//    quads (6 KB), not the chat lines' too (76 KB for the typical overlay).
//    What does change is written with one lock of just the bytes it needs,
//    after what earlier frames wrote (D3DLOCK_NOOVERWRITE), and from the
//    start with D3DLOCK_DISCARD once the buffer is full: the driver hands
//    over new memory for the buffer once in many changed frames, not in
//    every one;
//  - the vertices made in 16 KB of the library's own and copied into the
//    buffer a run at a time: 10 to 20 % less a changed frame here than
//    storing them straight into the memory the driver handed over;
//  - four corners a quad, not six: a third fewer vertex bytes.
// A frame of more quads or draws than the buffer holds is drawn in parts.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include "text/frame_keys.h"
#include "text/frame_memory.h"
#include "text/quad_writers.h"
#include "text/text_font.h"

// The frame's buffer is gone or new: nothing of it is written yet.
void ForgetFrameDraws();
// The frame of `font` opens: nothing is gathered yet.
void StartFrameDraws(TextFont& font);
// Starts a piece of quads drawn as `key` says; world text is drawn under the
// transforms the device holds now.
void BeginPiece(const FrameDrawKey& key);
void AddQuad(const QuadCorners& q);
// Adds quads the last frame laid out, with their bounds.
void AddQuads(const QuadCorners* quads, UINT count, const PixelBounds& bounds);
// The bounds of the open piece's quads so far.
PixelBounds PieceBounds();
// Ends the piece: its quads go into a draw.
void EndPiece();
// Draws everything gathered. True when the whole frame was drawn from one
// write of the buffer (or none): the buffer then holds the frame's vertices.
bool FinishFrameDraws();
