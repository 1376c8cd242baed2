// The overlay's frame: one save-and-restore bracket around everything the
// overlay draws in a frame, instead of one around every drawing operation.
//
// Between OpenTextFrame and CloseTextFrame the drawing operations of that font
// draw exactly the pixels they draw on their own, but:
//  - the host's values of every state the frame may change are read once,
//    when the frame opens (no capture, no apply): the frame sets only the
//    states whose values differ from what the device holds, its first
//    block's included, and when it closes puts back only the ones it set.
//    A device that will not tell them (a pure device) has them captured
//    into one recorded block instead, applied once when the frame closes;
//    either is far cheaper than the whole state that each operation's own
//    bracket saves. Transforms are not among them: the name tags put the
//    world matrix back themselves, and the frame puts back any it sets;
//  - going from the text block to the panel block or back sets only the
//    states whose values differ, and a setting an operation makes (vertex
//    format, stream, filters, culling) only where it differs from what the
//    device holds;
//  - every operation copies the bytes of its text once. One given the same
//    arguments and text as an operation of the last frame, wherever that
//    came in its order, takes the quads (or the extent) it made then: its
//    copy is compared, not measured and laid out again. Any other lays out
//    from its copy, which the next frame's is compared with: what an
//    operation made and what it is known by come from the same bytes, so a
//    text the client rewrites while it is read is drawn as it is now one
//    frame later. A text that grows leaves the operations after it found;
//  - a text that draws nothing costs nothing; consecutive screen texts drawn
//    the same way (all chat lines, say) are one draw, and a screen text or
//    panel drawn the same way as an earlier one joins its draw when nothing
//    drawn between them may share a pixel with it (the chat box's and the
//    typing line's panels, the chat lines and the typed text); world text
//    carries its colours in its vertices and, under an affine world matrix,
//    is placed in world space here, so that every name tag of a frame is one
//    draw;
//  - other vertices go into a ring vertex buffer, locked with
//    D3DLOCK_NOOVERWRITE at its growing end and with D3DLOCK_DISCARD only
//    when it wraps. A lock can wait for the device's thread (hundreds of
//    microseconds under Wine, milliseconds under DXVK), so the ring keeps
//    each operation's vertices as a piece of their own, found again by its
//    content: a draw's pieces that the ring holds are drawn from where they
//    lie (one draw for each stretch of them that lies together); a piece
//    that changed is drawn from memory, and put in the ring, alone, only once
//    it has stayed the same for a frame, so a text that changes leaves the
//    texts drawn with it where they lie; the world text placed in world
//    space is kept the same way as a whole (name tags that stand still, or
//    move). Text that changes every frame locks nothing;
//  - a screen text or panel that only moved since the last frame (the chat
//    lines and the typing line while the chat box opens or a line arrives,
//    the chat box growing) is drawn from its vertices where they lie in the
//    ring, moved by the device: a vertex shader places them, the move in a
//    constant the frame puts back when it closes (moving_shaders.h). A move
//    is taken only where its pixels are those of the text laid out anew
//    (frame_piece_moves.h); a piece last drawn from memory that only moved
//    goes into the ring as it lies. Once what is drawn moved has stopped
//    moving for two frames, it is put in the ring where it lies, and is
//    drawn unmoved again.
// Operations on other fonts, and outside the frame, draw as they always do.
// Between operations the caller may change the transforms (the name tags set
// a world matrix for each tag), and nothing else of the device's state.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstdint>

#include "text/glyph_batch.h"
#include "text/quad_writers.h"
#include "text/text_font.h"

// Reads (or captures) the host's values of what the frame changes and opens
// the frame; false (nothing opened) when the font has no device resources or
// no ring, or when the device will neither tell the values nor capture them.
bool OpenTextFrame(TextFont& font);
// Draws what is pending and puts back the host's state; nothing when no frame is open.
void CloseTextFrame();
// Forgets what earlier frames laid out and where their vertices lie: the ring
// buffer is gone or new, or the glyphs measure differently.
void ForgetTextFrameVertices();

// How a frame draw is made: the recorded block it needs and the settings each
// operation makes on top of it.
struct FrameDrawKey {
  DWORD block;   // textStateBlock or panelStateBlock
  DWORD fvf;
  UINT stride;
  // How the operation draws on its own: a triangle list (glyphs) or a strip
  // (a panel). The frame draws both as their corners, indexed.
  D3DPRIMITIVETYPE primitive;
  DWORD cullMode;  // what the draw culls with: the block's own, or none for DRAW_NO_CULL
  bool smooth;     // linear filtering of the atlas (DRAW_SMOOTH)
  bool operator==(const FrameDrawKey&) const = default;
};

// Whether `font` opened the overlay frame that is open now.
bool InTextFrame(const TextFont& font);
// Starts `batch` in the frame's batch: glyphs of the same key continue the
// pending run, any other key draws that run first.
void OpenFrameBatch(GlyphBatch& batch, const FrameDrawKey& key);
// Adds a quad's corners to the frame batch's run.
void AppendFrameQuad(GlyphBatch& batch, const QuadCorners& q);
// Draws the batch's run now.
void FlushFrameBatch(GlyphBatch& batch);

// Operations inside the frame that give what they gave before. An operation
// (a text drawn or measured) is keyed by what it is given: its arguments and
// the bytes of its text that reading it takes. When an operation of the
// previous frame, wherever it came in that frame's order, had the same key,
// its quads (or its extent) are those it made then, and they are copied
// instead of being measured and laid out again.
struct FrameOperationArgs {
  uint32_t kind;
  uint32_t flags;
  float values[4];  // the position, wrap and colour arguments, by kind
  D3DCOLOR colour;
  uint32_t unused;
  uint64_t storage;  // the text's storage, which bounds what reading it may take
};
static_assert(sizeof(FrameOperationArgs) == 40, "compared byte for byte: no padding");
inline constexpr uint32_t FrameScreenText = 1, FrameWorldText = 2, FrameMeasure = 3;

struct FrameOperation {
  bool outermost = false;
  bool repeated = false;  // its quads are in the run and its extent here: nothing is left to do
  UINT quadsAt = 0;
  UINT keyAt = 0, keyBytes = 0;  // its key, written when it began; 0 bytes: none
  uint64_t keyHash = 0;
  TextExtent extent = {};
};

// Starts an operation of the open frame (none open: nothing happens). Called
// after the operation's batch is opened, so that repeated quads join its run.
// Every operation has its key written here, with a copy of the bytes that
// reading its text takes, and `text` and `storage` turned to that copy: one
// that is not repeated lays out from the very bytes it is keyed by, whatever
// the text's own storage holds by the time it is read.
FrameOperation BeginFrameOperation(const FrameOperationArgs& args, const char*& text,
                                   size_t& storage);
// Remembers an operation that was not repeated with what it laid out and, for
// a measure, its extent.
void EndFrameOperation(const FrameOperation& op, const TextExtent* extent);
