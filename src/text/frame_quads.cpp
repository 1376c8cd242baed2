// The overlay frame's laid-out quads: see frame_quads.h.
#include "text/frame_quads.h"

#include <cstring>

namespace {
QuadCorners laidOut[2][FrameLaidOutQuads];
int current = 0;  // this frame's set; the other is the last frame's
}  // namespace

void StartLaidOutQuads() { current ^= 1; }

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
