// The overlay frame's laid-out quads: see frame_quads.h.
#include "text/frame_quads.h"

#include <cstring>

namespace {
QuadCorners laidOut[2][FrameLaidOutQuads];
int lastSet = 0;     // the set the last frame ended in: its quads
int current = 0;     // the set this frame writes; the last frame's until the first change
bool apart = false;  // this frame's set is the other one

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
