// The overlay frame's laid-out quads: see frame_quads.h.
#include "text/frame_quads.h"

#include <cstring>

namespace {
QuadCorners laidOut[2][FrameLaidOutQuads];
int current = 0;  // this frame's set; the other is the last frame's

// This frame's pieces, in the order of their quads.
constexpr int kFramePieces = 1024;
struct Piece {
  UINT first;
  bool changed;
};
Piece pieces[kFramePieces];
int pieceCount = 0;
}  // namespace

void StartLaidOutQuads() {
  current ^= 1;
  pieceCount = 0;
}

const QuadCorners* LaidOutQuads(UINT first) { return laidOut[current] + first; }

const QuadCorners* LastFrameQuads(UINT first) { return laidOut[current ^ 1] + first; }

bool LayOutQuad(UINT at, const QuadCorners& q) {
  laidOut[current][at] = q;
  return std::memcmp(&laidOut[current ^ 1][at], &q, sizeof q) != 0;
}

bool TakeLastFrameQuads(UINT to, UINT from, UINT count) {
  const QuadCorners* last = laidOut[current ^ 1];
  std::memcpy(laidOut[current] + to, last + from, count * sizeof(QuadCorners));
  return std::memcmp(last + to, last + from, count * sizeof(QuadCorners)) != 0;
}

void StartPiece(UINT first) {
  if (pieceCount != 0 && pieces[pieceCount - 1].first == first) {
    pieces[pieceCount - 1].changed = false;  // the operation before laid out nothing
    return;
  }
  if (pieceCount < kFramePieces) pieces[pieceCount++] = {first, false};
}

void PieceChanged() {
  if (pieceCount != 0) pieces[pieceCount - 1].changed = true;
}

void ForgetPieces() { pieceCount = 0; }

UINT PieceEnd(UINT at, UINT end, bool* changed) {
  // The last piece that begins at or before `at`.
  int low = 0, high = pieceCount;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (pieces[middle].first <= at) low = middle + 1;
    else high = middle;
  }
  if (low == 0) {
    *changed = true;
    return end;
  }
  *changed = pieces[low - 1].changed;
  const UINT next = low < pieceCount ? pieces[low].first : end;
  return next < end ? next : end;
}
