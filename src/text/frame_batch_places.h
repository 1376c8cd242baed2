// Where the overlay frame's batches are drawn from. Batch k of the last frame
// is remembered with its stretches of laid-out quads and, if they were put
// there, where its vertices lie in the ring; every draw of the last frame is
// also found by its content (a hash of its quads and how they are drawn, the
// quads then compared), wherever it came in that frame's order, so a batch
// that only moved in the order (a text before it grew) is drawn from where
// its vertices lie. A batch that changed is drawn from memory, and put in
// the ring once it has stayed the same for a frame:
// text that changes frame after frame (a line being typed, the chat box
// opening) locks nothing, and a change costs one lock, in the frame after it.
// The staged world text is placed the same way: name tags that stand still
// cost no upload, tags that move lock nothing.
#pragma once
#include <windows.h>

#include "text/frame_draw_list.h"
#include "text/frame_world_staging.h"
#include "text/text_font.h"

// Where a draw's vertices are: at `offset` in the ring, in memory
// (PlacedInMemory), or nowhere when the ring could not be locked.
enum class Source { Ring, Memory, None };
struct Placement {
  Source source = Source::None;
  UINT offset = 0;
};

// At the frame's opening (after StartLaidOutQuads): the next batch is the first.
void StartBatchPlaces();
// The draw's vertices: where the same batch of the previous frame (or one
// it begins) left them in the ring; else, for quads the same as in the
// previous frame, written at the ring's end; else, when they fit, in memory.
// `overflowed`: the laid-out quads started again, and nothing lies as it did.
Placement PlaceDraw(const WaitingDraw& draw, const GlyphCoords* glyphs, bool overflowed);
// As PlaceDraw, for the staged world text; in memory when the ring cannot be locked.
Placement PlaceStaged(const StagedWorld& staged, const GlyphCoords* glyphs, bool overflowed);
// The vertices a Placement in memory names.
const BYTE* PlacedInMemory();
// At the frame's close: forgets the batches this frame did not reach (all of
// them when `overflowed`).
void EndBatchPlaces(bool overflowed);
// Forgets every batch.
void ForgetBatchPlaces();
