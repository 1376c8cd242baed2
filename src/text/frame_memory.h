// What the overlay frame remembers of the operations it drew and measured,
// to tell a repeat: operation k of the last frame, its key (its arguments
// and the bytes of its text that it read) and what that gave (its stretch of
// laid-out quads, or its extent). Both the keys and the quads lie in the
// frame's order, so an operation's stay as they were until an earlier
// operation of a later frame writes past their start.
#pragma once
#include <windows.h>
#include <cstddef>

#include "text/text_font.h"
#include "text/text_frame.h"

struct RememberedOperation {
  const TextFont* font = nullptr;  // null: nothing remembered
  UINT keyAt = 0, keyBytes = 0;
  UINT quadsAt = 0, quads = 0;
  TextExtent extent = {};
};

// At the frame's opening: the next key goes first, the next operation is the first.
void StartFrameMemory();
// The index of the frame's next operation; -1 once more than are remembered.
int NextOperationIndex();
// Operation `index` of the last frame, when it was given these arguments and
// this text by `font`, its key and quads lying where they were left: at or
// after where this frame's go next (`quadCursor`). Null otherwise.
RememberedOperation* FindRepeat(int index, const TextFont* font, const FrameOperationArgs& args,
                                const char* text, UINT quadCursor);
// The repeated operation's key moves down to where the frame's next key goes.
void KeepRepeatedKey(RememberedOperation& earlier);
// Forgets operation `index`: what it was given then is written over.
void ForgetOperation(int index);
// Writes the operation's key where the frame's next key goes: its arguments,
// then the bytes reading its text takes, copied once. `text` and `storage`
// then name that copy, so that the operation lays out exactly the bytes it
// is keyed by. A text too long for the room left is read where it lies, and
// not remembered (op.keyBytes stays 0).
void WriteOperationKey(FrameOperation& op, const FrameOperationArgs& args, const char*& text,
                       size_t& storage);
// Remembers operation `index` as `made`.
void RememberOperation(int index, const RememberedOperation& made);
// At the frame's close: forgets the operations this frame did not reach (all
// of them when `overflowed`).
void EndFrameMemory(bool overflowed);
// Forgets every operation.
void ForgetFrameMemory();
