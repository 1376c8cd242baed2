// The overlay's frame: one save-and-restore bracket around everything the
// overlay draws in a frame, instead of one around every drawing operation.
//
// Between OpenTextFrame and CloseTextFrame the drawing operations of that font
// draw exactly the pixels they draw on their own, but:
//  - the host's values of every state the frame may change are captured once,
//    when the frame opens, and applied once when it closes: one recorded
//    block, far cheaper under Wine than the whole state that each operation's
//    own bracket saves. Transforms are not among them: the name tags put the
//    world matrix back themselves;
//  - the text and panel blocks are applied only where text and panels
//    alternate, and a setting an operation makes (vertex format, stream,
//    filters, culling) only where it differs from the last draw's;
//  - a text that draws nothing costs nothing; consecutive screen texts drawn
//    the same way (all chat lines, say) are one draw; world text carries its
//    colours in its vertices, so a name tag is one draw, not one per colour;
//  - vertices go into a ring vertex buffer, locked with D3DLOCK_NOOVERWRITE
//    at its growing end and with D3DLOCK_DISCARD only when it wraps. A lock
//    waits for the device's thread to catch up (hundreds of microseconds
//    under Wine), so a batch whose quads have the corners, colours and glyphs
//    the same batch had in the previous frame is drawn from where its
//    vertices already lie: neither made again nor locked.
// Operations on other fonts, and outside the frame, draw as they always do.
#pragma once

class TextFont;

// Captures the host's values of what the frame changes and opens the frame;
// false (nothing opened) when the font has no device resources or no ring, or
// when the device refuses the capture.
bool OpenTextFrame(TextFont& font);
// Draws what is pending and puts back the host's state; nothing when no frame is open.
void CloseTextFrame();
// Forgets what earlier frames laid out and where their vertices lie: the ring
// buffer is gone or new, or the glyphs measure differently.
void ForgetTextFrameVertices();
