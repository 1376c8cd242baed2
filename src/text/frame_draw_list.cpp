// The overlay frame's waiting screen runs and their bounds: see frame_draw_list.h.
#include "text/frame_draw_list.h"

#include <cstring>

#include "text/frame_draw_shape.h"
#include "text/frame_quads.h"

namespace {
constexpr float kBoundsMargin = 1.0f;
constexpr int kWaitingDraws = 8;
constexpr int kRememberedRuns = 512;

bool Apart(const Bounds& a, const Bounds& b) {
  if (a.everywhere || b.everywhere) return false;
  return a.right + kBoundsMargin < b.left || b.right + kBoundsMargin < a.left ||
         a.bottom + kBoundsMargin < b.top || b.bottom + kBoundsMargin < a.top;
}

Bounds Union(const Bounds& a, const Bounds& b) {
  return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
          a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom,
          a.everywhere || b.everywhere};
}

// The bounds of screen run k, kept while its quads stay where they lie, as
// the batches are. Every frame checks them as its run k closes, whether or
// not anything asks for them then, and forgets them when that run's quads are
// not the ones they were made from: what is kept is always the bounds of run
// k as it lies now.
struct RememberedBounds {
  UINT first = 0, quads = 0;  // quads 0: nothing remembered
  Bounds bounds = {};
};
RememberedBounds runBounds[kRememberedRuns];
int runIndex = 0;      // screen runs closed so far in this frame
int lastRunCount = 0;  // in the last frame

WaitingDraw waiting[kWaitingDraws];
int waitingCount = 0;

Bounds BoundsOfQuads(UINT first, UINT quads) {
  const QuadCorners* stretch = LaidOutQuads(first);
  Bounds b = {stretch[0].left, stretch[0].top, stretch[0].right, stretch[0].bottom, false};
  for (UINT i = 0; i < quads; ++i) {
    const QuadCorners& q = stretch[i];
    // Also false for a corner that is not a number.
    if (!(q.left <= q.right && q.top <= q.bottom)) b.everywhere = true;
    if (q.left < b.left) b.left = q.left;
    if (q.top < b.top) b.top = q.top;
    if (q.right > b.right) b.right = q.right;
    if (q.bottom > b.bottom) b.bottom = q.bottom;
  }
  return b;
}

const Bounds& BoundsOf(WaitingDraw& draw) {
  if (draw.bounded) return draw.bounds;
  const Stretch& only = draw.stretch[0];
  RememberedBounds* earlier =
      draw.run >= 0 && draw.run < kRememberedRuns ? &runBounds[draw.run] : nullptr;
  if (earlier && earlier->quads != 0) {
    draw.bounds = earlier->bounds;  // WaitToDraw kept them: still the run's own
  } else {
    draw.bounds = BoundsOfQuads(only.first, only.quads);
    if (earlier) *earlier = {only.first, only.quads, draw.bounds};
  }
  draw.bounded = true;
  return draw.bounds;
}

// Joins `run` to the latest waiting draw of its key that no waiting draw
// after it keeps it from: one whose quads may share a pixel with the run's
// would be drawn over by it. False when there is none.
bool JoinWaiting(WaitingDraw& run) {
  for (int i = waitingCount - 1; i >= 0; --i) {
    WaitingDraw& earlier = waiting[i];
    // No join grows a draw past what memory holds, so that text changing
    // every frame locks nothing. (Each text keeps its own piece in the ring:
    // one that changed leaves those it joined where they lie.)
    if (earlier.key == run.key &&
        earlier.stretches < kDrawStretches && earlier.quads + run.quads <= FrameRunQuads &&
        DrawVertices(earlier.quads + run.quads) * run.key.stride <= FrameMemoryBytes) {
      const Bounds joined = Union(BoundsOf(earlier), BoundsOf(run));
      earlier.stretch[earlier.stretches++] = run.stretch[0];
      earlier.quads += run.quads;
      earlier.run = -1;
      earlier.bounds = joined;
      return true;
    }
    if (!Apart(BoundsOf(run), BoundsOf(earlier))) return false;
  }
  return false;
}

// Forgets the remembered bounds of `run` unless its quads are those they were
// made from: the same stretch of laid-out quads, none of them written over since.
void KeepBoundsIfUnchanged(const WaitingDraw& run, bool overflowed) {
  if (run.run >= kRememberedRuns) return;
  RememberedBounds& earlier = runBounds[run.run];
  if (run.rewritten || overflowed || earlier.first != run.stretch[0].first ||
      earlier.quads != run.quads)
    earlier = RememberedBounds{};
}
}  // namespace

WaitingDraw OneRun(const FrameDrawKey& key, UINT first, UINT quads, bool rewritten) {
  WaitingDraw run;
  run.key = key;
  run.stretches = 1;
  run.stretch[0] = {first, quads};
  run.quads = quads;
  run.rewritten = rewritten;
  return run;
}

void StartDrawList() {
  waitingCount = 0;
  runIndex = 0;
}

bool WaitToDraw(const FrameDrawKey& key, UINT first, UINT quads, bool rewritten, bool overflowed,
                WaitingDraw* drawNow) {
  WaitingDraw run = OneRun(key, first, quads, rewritten);
  run.run = runIndex++;
  KeepBoundsIfUnchanged(run, overflowed);
  if (JoinWaiting(run)) return false;
  bool full = false;
  if (waitingCount == kWaitingDraws) {
    *drawNow = waiting[0];
    std::memmove(waiting, waiting + 1, (kWaitingDraws - 1) * sizeof(WaitingDraw));
    --waitingCount;
    full = true;
  }
  waiting[waitingCount++] = run;
  return full;
}

int WaitingCount() { return waitingCount; }

const WaitingDraw& WaitingAt(int i) { return waiting[i]; }

void ClearWaiting() { waitingCount = 0; }

void EndDrawList(bool overflowed) {
  // A frame may close more runs than are remembered: only what is remembered is forgotten.
  int runCount = overflowed ? 0 : runIndex;
  runCount = runCount < kRememberedRuns ? runCount : kRememberedRuns;
  for (int k = runCount; k < lastRunCount; ++k) runBounds[k] = RememberedBounds{};
  lastRunCount = runCount;
}

void ForgetDrawList() {
  lastRunCount = kRememberedRuns;
  EndDrawList(true);
}
