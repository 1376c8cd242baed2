// World text placed in world space (world_transforms.h), waiting to be drawn
// in one draw: the runs of every world text drawn the same way since the
// last other draw, each with the world matrix it was given. Their vertices
// are made only when the draw needs them. Nothing here calls the device.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include "text/text_frame.h"

inline constexpr int kStagedRuns = 64;
struct StagedRun {
  UINT first = 0, quads = 0;  // a stretch of the laid-out quads
  D3DMATRIX world;
};

struct ViewAndProjection {
  D3DMATRIX view, projection;
};

struct StagedWorld {
  FrameDrawKey key = {};
  UINT quads = 0;
  int runs = 0;
  ViewAndProjection placedUnder;  // as the device held them when the text was placed
  bool rewritten = false;  // a run's quads differ from what lay there before
  StagedRun run[kStagedRuns];
};

bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b);

// What waits to be drawn; nothing when its quads are 0.
const StagedWorld& StagedWorldText();
// Whether a run of `key` placed under `now` may join what waits: nothing
// waits, or it waits drawn the same way under the same view and projection,
// with room for another run.
bool StagingTakes(const FrameDrawKey& key, const ViewAndProjection& now);
// Stages as many of the run's quads as there is room for; how many.
UINT StageRun(const FrameDrawKey& key, const ViewAndProjection& now, UINT first, UINT quads,
              const D3DMATRIX& world, bool rewritten);
// What waited was drawn, or the frame opens: nothing waits.
void ClearStaged();
