// The overlay frame's laid-out quads: see frame_quads.h.
#include "text/frame_quads.h"

#include <cstring>

namespace {
QuadCorners laidOut[FrameLaidOutQuads];
}  // namespace

const QuadCorners* LaidOutQuads(UINT first) { return laidOut + first; }

bool LayOutQuad(UINT at, const QuadCorners& q) {
  QuadCorners& slot = laidOut[at];
  if (std::memcmp(&slot, &q, sizeof q) == 0) return false;
  slot = q;
  return true;
}

void MoveLaidOutQuads(UINT to, UINT from, UINT count) {
  std::memmove(laidOut + to, laidOut + from, count * sizeof(QuadCorners));
}
