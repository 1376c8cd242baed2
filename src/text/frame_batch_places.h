// Where the overlay frame's batches are drawn from. The ring keeps each
// piece of a draw (one operation's quads, frame_quads.h) on its own, and the
// frame remembers where (frame_piece_memory.h). A draw is made of its
// pieces, in order: those the ring holds are drawn from where they lie, one
// draw for each stretch of them that lies together; a piece that changed is
// drawn from memory and put in the ring, alone, once it has stayed the same
// for a frame, or, where screen text is drawn from constants
// (constant_text_shader.h), drawn from there until it has stayed the same
// for FramesFromConstants frames. Text that changes frame after frame (a
// line being typed, the chat box opening) locks nothing; a change costs one
// lock of its own piece, once it has stopped changing, and leaves the texts
// drawn with it where they lie.
// Pieces put in the ring in the same frame go in together, so that a draw
// whose pieces all went in at once (its first frame, or after a wrap) is one
// draw again.
// A piece that is a piece of the last frame only moved (frame_piece_moves.h)
// is drawn from that piece's vertices in the ring, moved, joined with the
// pieces before it where they lie together and one move draws them all;
// one whose earlier piece was drawn from memory goes into the ring as it
// lies. A draw whose pieces drawn moved have stopped moving for two frames
// is put in the ring again where it lies, as pieces lying apart are after
// half a second.
// The staged world text is placed as a whole: name tags that stand still
// cost no upload, tags that move lock nothing.
#pragma once
#include <windows.h>

#include "text/frame_draw_list.h"
#include "text/moving_shaders.h"
#include "text/frame_world_staging.h"
#include "text/text_font.h"

// Frames a screen text drawn from constants is drawn from there, unchanged,
// before it goes into the ring (with the frame of its change, or of its
// first draw): a line typed a key every few frames locks nothing until the
// typing stops, and a chat line that arrives locks once, a few frames
// later, with the lines it moved. A lock waits where constants do not
// (constant_text_shader.h).
inline constexpr UINT FramesFromConstants = 8;

// Where a draw's vertices are: at `offset` in the ring, or at `offset` in
// memory (PlacedInMemory), or made from constants (PlacedConstants: the
// quad at `offset` / (a quad's four screen vertices' bytes) first), or nowhere when
// the ring could not be locked. Vertices in the ring are drawn moved by
// `move` (moving_shaders.h).
enum class Source { Ring, Memory, Constants, None };
struct Placement {
  Source source = Source::None;
  UINT offset = 0;
  PieceMove move;
};

// At the frame's opening (after StartLaidOutQuads): the next batch is the first.
void StartBatchPlaces();
// Places the draw's pieces, in order, and has `draw` draw each stretch of
// them that lies together: `vertices` vertices of `key` from `placement`.
// `overflowed`: the laid-out quads started again, and nothing lies as it did.
// `mayMove`: a piece that only moved since the last frame may be drawn from
// the ring moved (frame_piece_moves.h), the draw's placement saying how.
// `fromConstants`: a screen text drawn from memory is drawn from constants
// instead (constant_text_shader.h) where its corners let it.
using DrawPlaced = void (*)(const FrameDrawKey& key, const Placement& placement, UINT vertices);
void PlaceDraw(const WaitingDraw& waiting, const GlyphCoords* glyphs, bool overflowed,
               bool mayMove, bool fromConstants, DrawPlaced draw);
// Where the staged world text is drawn from, kept as one piece: from the
// ring when it gives the vertices it gave in the last frame (put there the
// first frame it does), else from memory, as when the ring cannot be locked.
Placement PlaceStaged(const StagedWorld& staged, const GlyphCoords* glyphs, bool overflowed);
// The vertices a Placement in memory names.
const BYTE* PlacedInMemory();
// The quads' constants a Placement from constants names, three a quad.
struct ShaderConstant;
const ShaderConstant* PlacedConstants();
// At the frame's close: what this frame placed is what the next finds
// (nothing when `overflowed`); forgets the world batches it did not reach.
void EndBatchPlaces(bool overflowed);
// Forgets every piece and batch.
void ForgetBatchPlaces();
