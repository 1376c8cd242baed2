// Pieces that only moved: see frame_piece_moves.h.
#include "text/frame_piece_moves.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "text/content_hash.h"
#include "text/text_vertex_formats.h"

namespace {
// What a move leaves as it was, of each quad: its colour and glyph, the last
// eight bytes of its corners.
constexpr size_t kFormOffset = offsetof(QuadCorners, colour);
constexpr size_t kFormBytes = sizeof(QuadCorners) - kFormOffset;
static_assert(kFormBytes == sizeof(D3DCOLOR) + sizeof(uint32_t));

// Moves and stretches beyond these are laid out anew.
constexpr double kFarthestMove = 16384.0;
constexpr double kGreatestStretch = 1024.0;

// Corners farther out than this are never drawn moved; nearer, their
// multiples of 1/512 fit a 64-bit integer.
constexpr double kFarthestCorner = 1 << 20;

// How far `x` lies from the nearest whole number. Every corner is tested
// each frame a text moves: whole-number conversion, not the library's
// rounding functions, which keep the caller waiting tens of nanoseconds.
double FromWhole(double x) {
  const double below = static_cast<double>(static_cast<int64_t>(x) - (x < 0 ? 1 : 0));
  const double off = x - below;  // 0 to 1, or 1 itself for a negative whole number
  return off < 0.5 ? off : 1.0 - off;
}

// Whether a laid-out corner coordinate lies clear of where the rasterisers
// snap it differently (an odd multiple of 1/512), and for a glyph of where
// its pixel centres meet the atlas's texel edges (a whole pixel).
bool ClearOfTurns(float p, bool glyph) {
  if (!(std::fabs(p) < kFarthestCorner)) return false;  // not a number too
  // From the nearest odd multiple of 1/512: twice the distance of half the
  // count less one half from the nearest whole number, in 512ths.
  const double at = double{p} * 512.0;
  if (2.0 * FromWhole((at - 1.0) * 0.5) / 512.0 < kEdgeMargin) return false;
  return !glyph || FromWhole(p) >= kEdgeMargin;
}

bool CornersClear(const QuadCorners& q, bool glyph) {
  return ClearOfTurns(q.left, glyph) && ClearOfTurns(q.right, glyph) &&
         ClearOfTurns(q.top, glyph) && ClearOfTurns(q.bottom, glyph);
}

// How far from `to` the move draws `from`, along one axis.
double Off(float from, float scale, float offset, float to) {
  return std::fabs(double{from} * scale + offset - to);
}

double Larger(double a, double b) { return a > b ? a : b; }

// The stretch and offset that take the edges [from0, from1] to [to0, to1].
bool AxisMove(float from0, float from1, float to0, float to1, float* scale, float* offset) {
  double s = 1.0;
  if (from1 != from0) s = (double{to1} - to0) / (double{from1} - from0);
  else if (to1 != to0) return false;
  if (!(s > 0.0 && s <= kGreatestStretch)) return false;  // a turn, a collapse, not a number
  *scale = static_cast<float>(s);
  const double o = double{to0} - double{from0} * *scale;
  if (!(std::fabs(o) <= kFarthestMove)) return false;
  *offset = static_cast<float>(o);
  return true;
}
}  // namespace

bool DrawnWhereLaidOut(const QuadCorners* quads, UINT count) {
  for (UINT i = 0; i < count; ++i)
    if (!CornersClear(quads[i], true)) return false;
  return true;
}

bool MayMove(const FrameDrawKey& key) {
  if (key.fvf == ScreenVertexFormat) return key.primitive == D3DPT_TRIANGLELIST && !key.smooth;
  return key.fvf == PanelVertexFormat && key.primitive == D3DPT_TRIANGLESTRIP;
}

uint64_t PieceFormHash(const FrameDrawKey& key, const QuadCorners* quads, UINT count) {
  const DWORD shape[4] = {key.fvf, key.stride, static_cast<DWORD>(key.primitive), count};
  uint64_t hash = HashBytes(ContentHashStart, shape, sizeof shape);
  for (UINT i = 0; i < count; ++i)
    hash = HashBytes(hash, reinterpret_cast<const BYTE*>(&quads[i]) + kFormOffset, kFormBytes);
  return hash;
}

bool SameForm(const QuadCorners* a, const QuadCorners* b, UINT count) {
  for (UINT i = 0; i < count; ++i) {
    if (std::memcmp(reinterpret_cast<const BYTE*>(&a[i]) + kFormOffset,
                    reinterpret_cast<const BYTE*>(&b[i]) + kFormOffset, kFormBytes) != 0)
      return false;
  }
  return true;
}

bool MoveDraws(const PieceMove& move, const QuadCorners* inRing, const QuadCorners* now,
               UINT count) {
  for (UINT i = 0; i < count; ++i) {
    const QuadCorners& r = inRing[i];
    const QuadCorners& n = now[i];
    const double off = Larger(
        Larger(Off(r.left, move.sx, move.ox, n.left), Off(r.right, move.sx, move.ox, n.right)),
        Larger(Off(r.top, move.sy, move.oy, n.top), Off(r.bottom, move.sy, move.oy, n.bottom)));
    if (!(off <= kMoveTolerance)) return false;  // a corner that is not a number too
  }
  return true;
}

bool FindMove(const FrameDrawKey& key, const QuadCorners* inRing, const QuadCorners* now,
              UINT count, PieceMove* out) {
  if (count == 0) return false;
  const bool panel = key.primitive == D3DPT_TRIANGLESTRIP;
  PieceMove move;
  if (panel) {
    if (count != 1 ||
        !AxisMove(inRing[0].left, inRing[0].right, now[0].left, now[0].right, &move.sx,
                  &move.ox) ||
        !AxisMove(inRing[0].top, inRing[0].bottom, now[0].top, now[0].bottom, &move.sy,
                  &move.oy))
      return false;
  } else {
    const double ox = double{now[0].left} - inRing[0].left;
    const double oy = double{now[0].top} - inRing[0].top;
    if (!(std::fabs(ox) <= kFarthestMove && std::fabs(oy) <= kFarthestMove)) return false;
    move.ox = static_cast<float>(ox);
    move.oy = static_cast<float>(oy);
  }
  for (UINT i = 0; i < count; ++i)
    if (!CornersClear(now[i], !panel)) return false;
  if (!MoveDraws(move, inRing, now, count)) return false;
  *out = move;
  return true;
}
