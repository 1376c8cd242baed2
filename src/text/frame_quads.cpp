// The overlay frame's laid-out quads: see frame_quads.h.
#include "text/frame_quads.h"

#include <cstring>

namespace {
QuadCorners laidOut[2][FrameLaidOutQuads];
int lastSet = 0;     // the set the last frame ended in: its quads
int current = 0;     // the set this frame writes; the last frame's until the first change
bool apart = false;  // this frame's set is the other one

// This frame's pieces, in the order of their quads.
constexpr int kFramePieces = 1024;
struct Piece {
  UINT first;
  bool changed;
};
Piece pieces[kFramePieces];
int pieceCount = 0;

// Before this frame writes a quad that differs from the last frame's, or
// takes quads from another place, it moves to the other set: its first `at`
// quads, the last frame's so far, go with it.
void MoveApart(UINT at) {
  if (apart) return;
  current = lastSet ^ 1;
  std::memcpy(laidOut[current], laidOut[lastSet], at * sizeof(QuadCorners));
  apart = true;
}
}  // namespace

void StartLaidOutQuads() {
  lastSet = current;
  apart = false;
  pieceCount = 0;
}

const QuadCorners* LaidOutQuads(UINT first) { return laidOut[current] + first; }

const QuadCorners* LastFrameQuads(UINT first) { return laidOut[lastSet] + first; }

bool LayOutQuad(UINT at, const QuadCorners& q) {
  if (std::memcmp(&laidOut[lastSet][at], &q, sizeof q) == 0) {
    if (apart) laidOut[current][at] = q;
    return false;
  }
  MoveApart(at);
  laidOut[current][at] = q;
  return true;
}

bool TakeLastFrameQuads(UINT to, UINT from, UINT count) {
  const size_t bytes = count * sizeof(QuadCorners);
  if (to == from) {
    if (apart) std::memcpy(laidOut[current] + to, laidOut[lastSet] + to, bytes);
    return false;
  }
  MoveApart(to);
  const QuadCorners* last = laidOut[lastSet];
  std::memcpy(laidOut[current] + to, last + from, bytes);
  return std::memcmp(last + to, last + from, bytes) != 0;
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
