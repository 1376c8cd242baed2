// What the overlay frame keeps of the last frame it drew, and gathers of this
// one: the quads laid out in the frame's order, the operations that made them,
// and the pieces (one batch's quads each) and draws they went into. Two
// records, this frame's and the last, that change places when a frame
// closes: the frame's one memory.
//
// Buys: an operation given the last frame's arguments and text bytes copies
// the quads (or the extent) it made then instead of reading and laying out
// its text again, its text compared where it lies when it comes at the same
// place in the order (a byte compare, no copy, no hash); and each draw equal
// to the last frame's is told by a compare of its pieces and quads, so a
// frame writes the vertices of the draws that differ alone (none, when
// nothing changed).
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "text/frame_keys.h"
#include "text/quad_writers.h"
#include "text/text_font.h"
#include "text/text_vertex_formats.h"

struct PixelBounds {
  float left, top, right, bottom;
};
// World text may land anywhere on the target.
inline constexpr PixelBounds EveryPixel = {-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX};

// An operation as the next frame finds it: its key (a hash of its arguments
// and text bytes, the arguments, and the bytes in its record's keys) and
// what it gave (its quads in its record's quads, their bounds, its extent).
struct RememberedOperation {
  uint64_t hash;
  FrameOperationArgs args;  // kind 0: not to be found
  UINT keyAt, keyBytes;
  UINT quadsAt, quads;
  TextExtent extent;
  PixelBounds bounds;
};

// Where a draw's quads land: screen text and panels in pixels; world text
// under the transforms read when it was drawn, or, where the device would
// not tell them, under the device's own, drawn at once.
enum : uint32_t { OnScreen = 0, InWorld = 1, UnderDevice = 2 };

struct FramePiece {
  UINT draw;
  UINT firstQuad, quads;
  uint32_t placed;  // world text moved into world space by `world`
  D3DMATRIX world;
};

struct FrameDraw {
  FrameDrawKey key;
  uint32_t space;
  PixelBounds bounds;
  UINT quads;
  UINT baseVertex;  // its first vertex in the frame's buffer, in its stride
  D3DMATRIX world, view, projection;  // InWorld: what it is drawn under
};

inline constexpr UINT FrameOperations = 128;
inline constexpr UINT FrameKeyBytes = 16 * 1024;
inline constexpr UINT FramePieces = 160;
static_assert(FrameDrawsAtMost <= FramePieces);

struct FrameRecord {
  UINT quadCount, opCount, keyBytes, pieceCount, drawCount;
  QuadCorners* quads;  // FrameQuads of them; see FrameQuadsNow for this frame's
  RememberedOperation ops[FrameOperations];
  char keys[FrameKeyBytes];
  FramePiece pieces[FramePieces];
  FrameDraw draws[FrameDrawsAtMost];
};

FrameRecord& ThisFrame();
const FrameRecord& LastFrame();
// A frame of `font` opens with its record empty. The last frame's record is
// searched only when it was of `font`; new glyphs or a new buffer forget it
// (ForgetFrameRecords), as BuildGlyphAtlas and the buffer's release do.
void StartFrameRecord(const TextFont& font);
// This frame's record becomes the last one's. `complete`: it holds the whole
// frame, and the frame's buffer holds its vertices.
void EndFrameRecord(bool complete);
// Nothing of earlier frames is found again.
void ForgetFrameRecords();
// Marks each draw of this frame that is the last complete frame's draw of
// the same place: the same key, space, bounds and transforms, and piece for
// piece the same quads placed the same way. Its vertices are those that draw
// was drawn from, and its base is set to that one's. The count marked.
UINT FindKeptDraws(bool (&kept)[FrameDrawsAtMost]);

// Adds quads to this frame's. As long as every quad so far is the last
// frame's at the same place, none is copied: this frame's quads are the
// last frame's until the first that differs (a compare of 24 bytes a quad,
// none for quads the last frame's own record hands back in place).
void PutQuads(const QuadCorners* quads, UINT count);
// This frame's quads so far.
const QuadCorners* FrameQuadsNow();
// This frame's quads start again from its first (the frame is drawn in parts).
void RestartFrameQuads();

// Finds the last frame's operation given `args` and the text at `text`:
// first the one at the same place in the order, its bytes compared where the
// text lies; else by a copy of the bytes reading the text takes, hashed,
// and `text` and `storage` are turned to that copy. `key` is the operation's
// key in this frame's record (its bytes written there); `keyed` false when
// they did not fit, and the text is then read where it lies. Null: none.
const RememberedOperation* FindOperation(const FrameOperationArgs& args, const char*& text,
                                         size_t& storage, RememberedOperation& key, bool& keyed);
// Adds an operation to this frame's record, in the frame's order.
void RememberOperation(const RememberedOperation& op);
