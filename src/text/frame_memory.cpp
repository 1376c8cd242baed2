// What the overlay frame remembers of its operations: see frame_memory.h.
#include "text/frame_memory.h"

#include <cstring>

#include "text/text_codes.h"

namespace {
// What the frame's operations were given, kept to tell a repeat.
constexpr UINT kOperationKeyBytes = 32768;
constexpr int kRememberedOperations = 512;

RememberedOperation operations[kRememberedOperations];
BYTE operationKeys[kOperationKeyBytes];
UINT keyCursor = 0;        // where the next operation's key goes in operationKeys
int operationIndex = 0;    // operations begun so far in this frame
int lastOperationCount = 0;

// Whether `text` begins with the `bytes` bytes that an earlier text's reading
// took. Within a bounded storage every one of them may be read; an unbounded
// text is read only as far as it agrees, which is as far as reading it would go.
bool SameText(const BYTE* earlier, const char* text, size_t bytes, uint64_t storage) {
  if (bytes == 0) return true;
  if (storage != TextUnbounded) return std::memcmp(earlier, text, bytes) == 0;
  for (size_t i = 0; i < bytes; ++i)
    if (earlier[i] != static_cast<BYTE>(text[i])) return false;
  return true;
}
}  // namespace

void StartFrameMemory() {
  keyCursor = 0;
  operationIndex = 0;
}

int NextOperationIndex() {
  if (operationIndex >= kRememberedOperations) return -1;
  return operationIndex++;
}

RememberedOperation* FindRepeat(int index, const TextFont* font, const FrameOperationArgs& args,
                                const char* text, UINT quadCursor) {
  RememberedOperation& earlier = operations[index];
  if (earlier.font != font || earlier.keyAt < keyCursor || earlier.quadsAt < quadCursor)
    return nullptr;
  const BYTE* key = operationKeys + earlier.keyAt;
  // The arguments first: they hold the storage's size, which bounds the text
  // read before.
  if (std::memcmp(key, &args, sizeof args) != 0 ||
      !SameText(key + sizeof args, text, earlier.keyBytes - sizeof args, args.storage))
    return nullptr;
  return &earlier;
}

void KeepRepeatedKey(RememberedOperation& earlier) {
  if (earlier.keyAt != keyCursor) {
    std::memmove(operationKeys + keyCursor, operationKeys + earlier.keyAt, earlier.keyBytes);
    earlier.keyAt = keyCursor;
  }
  keyCursor += earlier.keyBytes;
}

void ForgetOperation(int index) { operations[index] = RememberedOperation{}; }

void WriteOperationKey(FrameOperation& op, const FrameOperationArgs& args, const char*& text,
                       size_t& storage) {
  const UINT room = kOperationKeyBytes - keyCursor;
  if (room < sizeof args) return;
  BYTE* key = operationKeys + keyCursor;
  char* copy = reinterpret_cast<char*>(key + sizeof args);
  const size_t copied = CopyTextRead(copy, room - sizeof args, text, storage);
  if (copied > room - sizeof args) {
    // The copy has run over every key after this one: none of them is kept.
    keyCursor = kOperationKeyBytes;
    return;
  }
  std::memcpy(key, &args, sizeof args);
  op.keyAt = keyCursor;
  op.keyBytes = static_cast<UINT>(sizeof args + copied);
  keyCursor += op.keyBytes;
  text = copy;
  storage = copied;
}

void RememberOperation(int index, const RememberedOperation& made) { operations[index] = made; }

void EndFrameMemory(bool overflowed) {
  const int operationCount = overflowed ? 0 : operationIndex;
  for (int k = operationCount; k < lastOperationCount; ++k) operations[k] = RememberedOperation{};
  lastOperationCount = operationCount;
}

void ForgetFrameMemory() {
  lastOperationCount = kRememberedOperations;
  EndFrameMemory(true);
}
