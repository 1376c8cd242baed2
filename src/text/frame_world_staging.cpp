// World text waiting for its one draw: see frame_world_staging.h.
#include "text/frame_world_staging.h"

#include <cstring>

#include "text/frame_draw_shape.h"

namespace {
StagedWorld staged;
}  // namespace

// Compares bytes, not values: 0.0 and -0.0 count as different, which in StagingTakes merely keeps
// a run from joining.
bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

const StagedWorld& StagedWorldText() { return staged; }

bool StagingTakes(const FrameDrawKey& key, const ViewAndProjection& now) {
  if (staged.quads == 0) return true;
  return staged.key == key && SameMatrix(staged.placedUnder.view, now.view) &&
         SameMatrix(staged.placedUnder.projection, now.projection) && staged.runs != kStagedRuns &&
         staged.quads != FrameStagedWorldQuads;
}

// Call it after StagingTakes has agreed: neither the key nor the room for another run is checked
// here. With room for 10 quads, a run of 25 stages its first 10 and returns 10, leaving the other
// 15 to the caller.
UINT StageRun(const FrameDrawKey& key, const ViewAndProjection& now, UINT first, UINT quads,
              const D3DMATRIX& world, bool rewritten) {
  if (staged.quads == 0) {
    staged.key = key;
    staged.placedUnder = now;
    staged.rewritten = false;
  }
  const UINT room = FrameStagedWorldQuads - staged.quads;
  const UINT take = quads < room ? quads : room;
  staged.run[staged.runs++] = {first, take, world};
  staged.quads += take;
  staged.rewritten = staged.rewritten || rewritten;
  return take;
}

// The key and matrices stay behind, but with `quads` at 0 the next StageRun overwrites them.
void ClearStaged() {
  staged.quads = 0;
  staged.runs = 0;
}
