// A piece drawn moved from the ring must land where it is laid out: the
// moves found for texts and panels, the ones refused (a corner where the
// rasterisers turn on its last bit, quads that did not all move alike, a
// panel turned over or collapsed, a corner that is not a number), the form
// a move leaves, and the constant that puts a move into clip space.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "text/frame_piece_moves.h"
#include "text/moving_shaders.h"
#include "text/text_vertex_formats.h"

namespace {
constexpr FrameDrawKey kText = {1, ScreenVertexFormat, sizeof(ScreenVertex), D3DPT_TRIANGLELIST,
                                D3DCULL_NONE, false};
constexpr FrameDrawKey kPanel = {2, PanelVertexFormat, sizeof(PanelVertex), D3DPT_TRIANGLESTRIP,
                                 D3DCULL_NONE, false};

// A line of glyphs 7 pixels wide and 16 high, from (x, y).
std::vector<QuadCorners> Line(float x, float y, int glyphs) {
  std::vector<QuadCorners> quads;
  for (int i = 0; i < glyphs; ++i) {
    const float left = x + 7.0f * static_cast<float>(i);
    quads.push_back({left, y, left + 7.0f, y + 16.0f, 0xC8FFFF00, uint32_t(40 + i)});
  }
  return quads;
}

QuadCorners Panel(float left, float top, float right, float bottom) {
  return {left, top, right, bottom, 0xC8000000, 0};
}

// Where the move draws a corner.
float MovedX(const PieceMove& m, float x) { return x * m.sx + m.ox; }
float MovedY(const PieceMove& m, float y) { return y * m.sy + m.oy; }
}  // namespace

TEST(FramePieceMoves, AChatLineMovedDownIsFoundAndDrawnWhereItLies) {
  // Lines as the chat box places them while it opens: a fiftieth of a pixel
  // off the whole pixels, 4.5 pixels further down each frame.
  const auto inRing = Line(19.55f, 4.52f, 12);
  const auto now = Line(19.55f, 4.52f + 9.0f, 12);
  PieceMove move;
  ASSERT_TRUE(FindMove(kText, inRing.data(), now.data(), 12, &move));
  EXPECT_EQ(move.sx, 1.0f);
  EXPECT_EQ(move.sy, 1.0f);
  EXPECT_EQ(move.ox, 0.0f);
  for (size_t i = 0; i < now.size(); ++i) {
    EXPECT_NEAR(MovedY(move, inRing[i].top), now[i].top, kMoveTolerance);
    EXPECT_NEAR(MovedY(move, inRing[i].bottom), now[i].bottom, kMoveTolerance);
  }
  // Another line moved by the same step is drawn by the same move.
  EXPECT_TRUE(MoveDraws(move, Line(19.55f, 20.52f, 5).data(), Line(19.55f, 29.52f, 5).data(), 5));
  EXPECT_FALSE(MoveDraws(move, Line(19.55f, 20.52f, 5).data(), Line(19.55f, 30.52f, 5).data(), 5));
}

TEST(FramePieceMoves, TextsRefusedAMove) {
  struct Case {
    const char* label;
    float x, y;  // where the text now lies; it lay at (19.55, 4.52)
    int shiftedGlyph;  // a glyph that moved on its own by a thousandth of a pixel, or -1
  };
  const Case cases[] = {
      {"its top on a whole pixel, where pixel centres meet the texel edges", 19.55f, 63.0f, -1},
      {"its left on a whole pixel", 20.0f, 9.02f, -1},
      {"its top at an odd 512th of a pixel, where snapping turns", 19.55f, 63.0f + 3.0f / 512.0f,
       -1},
      {"a glyph moved apart from the others", 19.55f, 13.52f, 3},
      {"a corner that is not a number", std::numeric_limits<float>::quiet_NaN(), 13.52f, -1},
  };
  const auto inRing = Line(19.55f, 4.52f, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto now = Line(c.x, c.y, 6);
    if (c.shiftedGlyph >= 0) now[static_cast<size_t>(c.shiftedGlyph)].top += 0.001f;
    PieceMove move;
    EXPECT_FALSE(FindMove(kText, inRing.data(), now.data(), 6, &move));
  }
  // Half a pixel on is clear of both: a move.
  PieceMove move;
  EXPECT_TRUE(FindMove(kText, inRing.data(), Line(19.55f, 62.5f, 6).data(), 6, &move));
}

TEST(FramePieceMoves, APanelStretchedOrMovedAndThoseThatCannotBe) {
  struct Case {
    const char* label;
    QuadCorners inRing, now;
    bool found;
  };
  const Case cases[] = {
      {"the chat box grown, its top at the target's", Panel(10.05f, 0.0f, 411.01f, 10.02f),
       Panel(10.05f, 0.0f, 411.01f, 14.52f), true},
      {"the typing box moved down", Panel(10.05f, 14.52f, 411.01f, 44.52f),
       Panel(10.05f, 19.02f, 411.01f, 49.02f), true},
      {"stretched across and moved", Panel(100.25f, 200.25f, 150.25f, 220.25f),
       Panel(90.25f, 180.25f, 190.25f, 240.25f), true},
      {"turned over", Panel(10.05f, 0.0f, 411.01f, 10.02f), Panel(10.05f, 10.02f, 411.01f, 0.0f),
       false},
      {"collapsed to a line", Panel(10.05f, 0.0f, 411.01f, 10.02f),
       Panel(10.05f, 5.02f, 411.01f, 5.02f), false},
      {"an edge at an odd 512th of a pixel", Panel(10.05f, 0.0f, 411.01f, 10.02f),
       Panel(10.05f, 0.0f, 411.01f, 14.0f + 1.0f / 512.0f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PieceMove move;
    ASSERT_EQ(FindMove(kPanel, &c.inRing, &c.now, 1, &move), c.found);
    if (!c.found) continue;
    EXPECT_NEAR(MovedX(move, c.inRing.left), c.now.left, kMoveTolerance);
    EXPECT_NEAR(MovedX(move, c.inRing.right), c.now.right, kMoveTolerance);
    EXPECT_NEAR(MovedY(move, c.inRing.top), c.now.top, kMoveTolerance);
    EXPECT_NEAR(MovedY(move, c.inRing.bottom), c.now.bottom, kMoveTolerance);
  }
}

TEST(FramePieceMoves, WhatMayMoveAndTheFormAMoveLeaves) {
  EXPECT_TRUE(MayMove(kText));
  EXPECT_TRUE(MayMove(kPanel));
  FrameDrawKey smooth = kText;
  smooth.smooth = true;
  EXPECT_FALSE(MayMove(smooth)) << "linear filtering weighs texels by the exact place";
  const FrameDrawKey world = {1, WorldVertexFormat, sizeof(WorldVertex), D3DPT_TRIANGLELIST,
                              D3DCULL_NONE, false};
  EXPECT_FALSE(MayMove(world));

  const auto a = Line(19.55f, 4.52f, 8);
  const auto moved = Line(40.55f, 90.52f, 8);
  EXPECT_TRUE(SameForm(a.data(), moved.data(), 8));
  EXPECT_EQ(PieceFormHash(kText, a.data(), 8), PieceFormHash(kText, moved.data(), 8));
  auto recoloured = moved;
  recoloured[5].colour = 0xC8FFFF01;
  EXPECT_FALSE(SameForm(a.data(), recoloured.data(), 8));
  EXPECT_NE(PieceFormHash(kText, a.data(), 8), PieceFormHash(kText, recoloured.data(), 8));
  auto otherGlyph = moved;
  otherGlyph[0].glyph = 7;
  EXPECT_FALSE(SameForm(a.data(), otherGlyph.data(), 8));
  EXPECT_NE(PieceFormHash(kText, a.data(), 7), PieceFormHash(kText, a.data(), 8));
}

TEST(FramePieceMoves, TheConstantPutsAMovedPixelWhereTheViewportDrawsIt) {
  const D3DVIEWPORT8 viewports[] = {{0, 0, 800, 600, 0.0f, 1.0f}, {40, 30, 640, 480, 0.0f, 1.0f}};
  const PieceMove move = {1.0f, 1.25f, 12.5f, -33.0f};
  for (const D3DVIEWPORT8& v : viewports) {
    const MoveConstant c = MoveConstantFor(move, v);
    for (const float p : {0.0f, 13.52f, 301.25f}) {
      // Clip space back to the target's pixels, as the viewport maps it.
      const double clipX = double{p} * c.c[0] + c.c[2];
      const double clipY = double{p} * c.c[1] + c.c[3];
      EXPECT_NEAR(v.X + (clipX + 1.0) * v.Width / 2.0, MovedX(move, p), 1e-3);
      EXPECT_NEAR(v.Y + (1.0 - clipY) * v.Height / 2.0, MovedY(move, p), 1e-3);
    }
  }
}
