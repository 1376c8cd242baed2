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
//  - an operation given the same arguments and text as the operation at the
//    same place in the last frame's order takes the quads (or the extent) it
//    made then: its text is compared, not read, measured and laid out again.
//    Any other operation copies the bytes of its text once and lays out from
//    that copy, which the next frame's is compared with: what an operation
//    made and what it is known by come from the same bytes, so a text the
//    client rewrites while it is read is drawn as it is now one frame later;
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
//    microseconds under Wine, milliseconds under DXVK), so a batch whose
//    quads are those the same batch had in the previous frame is drawn from
//    where its vertices already lie; a batch that changed is drawn from
//    memory, and put in the ring only once it has stayed the same for a
//    frame; the same holds for the world text placed in world space (name
//    tags that stand still, or move). Text that changes every frame locks
//    nothing.
// Operations on other fonts, and outside the frame, draw as they always do.
// Between operations the caller may change the transforms (the name tags set
// a world matrix for each tag), and nothing else of the device's state.
#pragma once

class TextFont;

// Reads (or captures) the host's values of what the frame changes and opens
// the frame; false (nothing opened) when the font has no device resources or
// no ring, or when the device will neither tell the values nor capture them.
bool OpenTextFrame(TextFont& font);
// Draws what is pending and puts back the host's state; nothing when no frame is open.
void CloseTextFrame();
// Forgets what earlier frames laid out and where their vertices lie: the ring
// buffer is gone or new, or the glyphs measure differently.
void ForgetTextFrameVertices();
