// The overlay's frame: one bracket around everything the overlay draws in a
// frame, instead of one state save and restore around every operation.
//
// Buys: the host's state read once a frame and only what the frame changed
// put back, instead of a whole-state capture and apply around every
// operation; each mechanism below says what it buys in its own header.
//
// Between OpenTextFrame and CloseTextFrame the font's drawing operations
// draw exactly the pixels they draw on their own, but:
//  - the host's values of the states the frame may change are read with
//    Get* calls (no capture): the frame sets only what differs from what the
//    device holds and puts back only what it set. A device that will not
//    tell its render or stage states has them captured into the frame's own
//    block instead, applied when the frame closes; the host's texture,
//    stream and indices (base vertex index included) are read and put back
//    by hand in both ways, so no block ever holds the host's objects;
//  - an operation whose arguments and text bytes are those of an operation
//    of the last frame takes the quads (or the extent) that one made
//    (frame_memory.h): it is not laid out again;
//  - quads are gathered, and drawn when the frame closes, from one dynamic
//    vertex buffer, four corners a quad, indexed (frame_draws.h): the draws
//    that differ from the last frame's written with one lock, the others
//    drawn again from where they lie. Quads drawn the same way share a draw
//    where nothing drawn between them shares a pixel with them (unless drawn
//    apart, SetFrameDrawsApart); world text is placed in world space, so all
//    name tags are one draw.
// Operations on other fonts, and outside the frame, draw as they always do.
// Between operations the caller may change the transforms and nothing else
// of the device's state.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstdint>

#include "text/frame_keys.h"
#include "text/glyph_batch.h"
#include "text/quad_writers.h"
#include "text/text_font.h"

// Reads (or captures) the host's values of what the frame changes and opens
// the frame; false (nothing opened) when the font lacks a device object the
// frame needs, or the device will neither tell the host's values nor let
// them be captured.
bool OpenTextFrame(TextFont& font);
// Draws what the frame gathered and puts back the host's state; nothing when
// no frame is open.
void CloseTextFrame();
// Forgets what earlier frames laid out and wrote: the frame's buffer is gone
// or new, or the glyphs measure differently.
void ForgetTextFrameVertices();

// While set, the operations' quads share draws only with each other's, in
// draws of their own. For a text that changes far more often than what is
// drawn the same way around it (the typing line at each keystroke, beside the
// chat lines): a change then writes its own quads again, not theirs too, at
// the price of one draw call. Cleared when a frame opens.
void SetFrameDrawsApart(bool apart);

// Whether `font` opened the frame that is open now.
bool InTextFrame(const TextFont& font);
// Starts `batch` as the frame's gathering of quads drawn as `key` says; for
// world text, under the transforms the device holds now.
void OpenFrameBatch(GlyphBatch& batch, const FrameDrawKey& key);
// Adds a quad's corners to it.
void AppendFrameQuad(GlyphBatch& batch, const QuadCorners& q);
// Ends it: its quads go into a draw of the frame.
void CloseFrameBatch(GlyphBatch& batch);

// An operation of the frame (a text drawn or measured): what it was found as.
struct FrameOperation {
  bool outermost = false;
  bool repeated = false;  // its quads are in the batch and its extent here: nothing is left to do
  bool keyed = false;     // its key is in this frame's memory, to be found by the next
  uint32_t index = 0;     // its place in the frame's order
  TextExtent extent = {};
};

// Starts an operation of the open frame (none open: nothing happens), after
// its batch is opened, so that quads it repeats go into that batch. A text
// read where it lies is turned (`text`, `storage`) to the frame's copy of
// the bytes reading it takes, so that what is laid out is what it is known
// by, whatever the text's own storage holds by the time it is read.
FrameOperation BeginFrameOperation(const FrameOperationArgs& args, const char*& text,
                                   size_t& storage);
// Remembers an operation that was not repeated with what it laid out and,
// for a measure, its extent.
void EndFrameOperation(const FrameOperation& op, const TextExtent* extent);
