// What the overlay frame remembers of the operations it drew and measured,
// to tell a repeat. An operation is known by its key: its arguments and the
// bytes of its text that reading it takes, copied once. The last frame's
// operations are found by a 64-bit hash of their key, the key's bytes then
// compared, wherever they come in this frame's order; each is remembered with
// what it gave: its stretch of the last frame's quads (frame_quads.h), or its
// extent. Storage is fixed: the keys of two frames, used in turn, and a table
// of one frame's operations. An operation this frame does not find again is
// forgotten when it closes; a frame that ran out of quads, a new ring or new
// glyphs forget them all.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

#include "text/text_font.h"
#include "text/text_frame.h"

// What an operation gave: its key, where its quads lie and how many, and its extent.
struct RememberedOperation {
  uint64_t hash = 0;
  const TextFont* font = nullptr;
  UINT keyAt = 0, keyBytes = 0;
  UINT quadsAt = 0, quads = 0;
  TextExtent extent = {};
};

// A frame opens: its keys go in the set the frame before the last used.
void StartFrameMemory();
// Writes the operation's key into this frame's keys: its arguments, then the
// bytes reading its text takes, copied once, and its hash. `text` and
// `storage` then name that copy, so that the operation lays out exactly the
// bytes it is keyed by. A text too long for the room left is read where it
// lies, and not remembered (op.keyBytes stays 0).
void WriteOperationKey(FrameOperation& op, const FrameOperationArgs& args, const char*& text,
                       size_t& storage);
// The operation the last frame had at this place in its order, when it was
// of `font` and given these arguments and a text that begins with the bytes
// its reading took: compared where the text lies, not copied nor hashed. Its
// key then becomes this frame's too (op's key fields are set), and `text` and
// `storage` name the key's copy of the text, as WriteOperationKey leaves them.
// Null, with nothing changed, when it was not.
const RememberedOperation* FindOperationInPlace(FrameOperation& op, const FrameOperationArgs& args,
                                                const char*& text, size_t& storage,
                                                const TextFont* font);
// The last frame's operation of `font` with the key `op` was given; null when
// there is none.
const RememberedOperation* FindLastFrameOperation(const FrameOperation& op, const TextFont* font);
// Remembers an operation of this frame (its key and quads in this frame's),
// to be found in the next; as many as fit.
void RememberOperation(const RememberedOperation& made);
// The frame closes: what it remembered is what the next finds (nothing when
// `overflowed`: its quads were written over).
void EndFrameMemory(bool overflowed);
// Forgets every operation.
void ForgetFrameMemory();
