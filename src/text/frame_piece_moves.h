// Whether a piece of the overlay frame (one operation's quads, frame_quads.h)
// is a piece whose vertices lie in the ring, moved: the same glyphs in the
// same colours, each corner where the ring's lies moved by one offset (a
// text), or a panel of the same colour moved or stretched along either axis
// (the chat box while it opens). Those vertices are then drawn moved by the
// device (moving_shaders.h) instead of being uploaded again. Nothing here
// calls the device.
//
// A move draws a corner a little off where the piece is laid out (float
// rounding, here and in the device). It is taken only where that cannot show:
//  - every corner it draws lies within kMoveTolerance of the laid-out one;
//  - no laid-out corner lies within kEdgeMargin of a place where the pixels
//    it gives turn on the last bit of its position. The rasterisers snap a
//    corner to a 256th of a pixel, rounding to the nearest, after moving it
//    by 63/128 of a pixel (Wine's and DXVK's Direct3D both go from Direct3D 8's
//    pixel centres to their own so): a corner at an odd multiple of 1/512
//    lies where that rounding turns. And a glyph's corner on a whole pixel
//    puts the pixel centres on the atlas's texel edges, where point sampling
//    turns. Both were seen to draw a moved text a pixel off, and only there.
#pragma once
#include <windows.h>
#include <cstdint>

#include "text/moving_shaders.h"
#include "text/quad_writers.h"
#include "text/text_frame.h"

inline constexpr double kMoveTolerance = 1.0 / 32768.0;
inline constexpr double kEdgeMargin = 1.0 / 8192.0;

// Whether pieces drawn as `key` may be drawn moved: screen text filtered by
// points (linear filtering weighs texels by the exact position) and panels.
bool MayMove(const FrameDrawKey& key);
// A hash of what a move leaves as it was: how the piece is drawn, its number
// of quads and their glyphs and colours.
uint64_t PieceFormHash(const FrameDrawKey& key, const QuadCorners* quads, UINT count);
// Whether two pieces of `count` quads have the same glyphs in the same colours.
bool SameForm(const QuadCorners* a, const QuadCorners* b, UINT count);

// The move that draws the `count` quads `inRing` (as the ring's vertices
// have them) where `now` lies: one offset for a text, a stretch and an offset
// along each axis for a panel (one quad). False when there is none that
// draws every corner within kMoveTolerance, or a corner of `now` lies too
// near a turning place to be drawn moved.
bool FindMove(const FrameDrawKey& key, const QuadCorners* inRing, const QuadCorners* now,
              UINT count, PieceMove* out);
// Whether the `count` glyph quads, their corners taken to clip space and
// back as the moving shader takes them with no move, are drawn as laid out:
// no corner lies too near a turning place. Text drawn from constants
// (constant_text_shader.h) is placed so.
bool DrawnWhereLaidOut(const QuadCorners* quads, UINT count);
// Whether `move` also draws `inRing` where `now` lies, within kMoveTolerance:
// a piece lying after another in the ring then joins its draw.
bool MoveDraws(const PieceMove& move, const QuadCorners* inRing, const QuadCorners* now,
               UINT count);
