// The overlay frame's screen runs waiting to be drawn, in the frame's order,
// and their bounds. A run drawn the same way as an earlier one still waiting
// joins it, when its quads share no pixel with any run between them: the
// panels of the chat box and the typing line are one draw, and the chat
// lines and the typed text another. Nothing here calls the device: the frame
// draws what this list hands it.
#pragma once
#include <windows.h>

#include "text/text_frame.h"

// A draw's quads: stretches of the laid-out quads (frame_quads.h), drawn one
// after the other.
inline constexpr int kDrawStretches = 8;
struct Stretch {
  UINT first = 0, quads = 0;
};

// Where a screen run's quads may touch the target: the bounds of their
// corners. Quads whose bounds lie more than a pixel apart share no pixel, so
// drawing them in either order gives the same picture.
struct Bounds {
  float left, top, right, bottom;
  bool everywhere;  // a corner that is not a number: anything may be touched
};

struct WaitingDraw {
  FrameDrawKey key = {};
  int stretches = 0;
  Stretch stretch[kDrawStretches];
  UINT quads = 0;
  bool rewritten = false;  // a quad differs from what lay there before
  int run = -1;            // the run it holds alone, for its remembered bounds; -1 when joined
  bool bounded = false;    // `bounds` known
  Bounds bounds = {};
};

// A draw of one run.
WaitingDraw OneRun(const FrameDrawKey& key, UINT first, UINT quads, bool rewritten);

// At the frame's opening: nothing waits.
void StartDrawList();
// A screen run waits, joined to an earlier one where it can be. True when the
// list was full: `*drawNow` is then its first draw, which comes before
// everything else that waits and must be drawn before anything after it.
// `overflowed`: the laid-out quads started again from their beginning.
bool WaitToDraw(const FrameDrawKey& key, UINT first, UINT quads, bool rewritten, bool overflowed,
                WaitingDraw* drawNow);
int WaitingCount();
const WaitingDraw& WaitingAt(int i);
// Every waiting draw was drawn.
void ClearWaiting();
// At the frame's close: forgets the bounds of runs this frame did not reach
// (all of them when `overflowed`).
void EndDrawList(bool overflowed);
// Forgets every run's bounds.
void ForgetDrawList();
