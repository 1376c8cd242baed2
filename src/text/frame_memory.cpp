// What the overlay frame remembers of its operations: see frame_memory.h.
#include "text/frame_memory.h"

#include <cstring>

#include "text/content_hash.h"
#include "text/text_codes.h"

namespace {
constexpr UINT kOperationKeyBytes = 32768;  // one frame's keys
constexpr int kRememberedOperations = 512;  // one frame's operations
// Slots of the table the last frame's operations are found in: a power of
// two, twice the operations, so that a probe ends soon at an empty slot.
constexpr UINT kTableSlots = 2 * kRememberedOperations;
static_assert((kTableSlots & (kTableSlots - 1)) == 0);

BYTE keys[2][kOperationKeyBytes];
int currentKeys = 0;  // this frame's set; the other holds the last frame's
UINT keyCursor = 0;   // where the next key goes in this frame's

// The operations of two frames, used in turn: this frame's are added to,
// the last frame's are found through `table`.
RememberedOperation operations[2][kRememberedOperations];
int operationCount[2] = {0, 0};
int16_t table[kTableSlots];  // 1 + an index into the last frame's operations; 0: empty

void ClearTable() { std::memset(table, 0, sizeof table); }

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

// Makes the table find the operations of set `which`; where two have the same
// key, the first.
void FillTable(int which) {
  ClearTable();
  for (int i = 0; i < operationCount[which]; ++i) {
    UINT slot = static_cast<UINT>(operations[which][i].hash) & (kTableSlots - 1);
    while (table[slot] != 0) slot = (slot + 1) & (kTableSlots - 1);
    table[slot] = static_cast<int16_t>(i + 1);
  }
}
}  // namespace

void StartFrameMemory() {
  currentKeys ^= 1;
  keyCursor = 0;
  operationCount[currentKeys] = 0;
}

void WriteOperationKey(FrameOperation& op, const FrameOperationArgs& args, const char*& text,
                       size_t& storage) {
  const UINT room = kOperationKeyBytes - keyCursor;
  if (room < sizeof args) return;
  BYTE* key = keys[currentKeys] + keyCursor;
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
  op.keyHash = HashBytes(ContentHashStart, key, op.keyBytes);
  keyCursor += op.keyBytes;
  text = copy;
  storage = copied;
}

const RememberedOperation* FindOperationInPlace(FrameOperation& op, const FrameOperationArgs& args,
                                                const char*& text, size_t& storage,
                                                const TextFont* font) {
  const int last = currentKeys ^ 1;
  const int place = operationCount[currentKeys];
  if (place >= operationCount[last]) return nullptr;
  const RememberedOperation& earlier = operations[last][place];
  const BYTE* earlierKey = keys[last] + earlier.keyAt;
  // The arguments first: they hold the storage's size, which bounds the text
  // read before.
  if (earlier.font != font || earlier.keyBytes > kOperationKeyBytes - keyCursor ||
      std::memcmp(earlierKey, &args, sizeof args) != 0 ||
      !SameText(earlierKey + sizeof args, text, earlier.keyBytes - sizeof args, args.storage))
    return nullptr;
  // This frame keeps the key as it was, for the next frame to find.
  BYTE* key = keys[currentKeys] + keyCursor;
  std::memcpy(key, earlierKey, earlier.keyBytes);
  op.keyAt = keyCursor;
  op.keyBytes = earlier.keyBytes;
  op.keyHash = earlier.hash;
  keyCursor += earlier.keyBytes;
  text = reinterpret_cast<const char*>(key + sizeof args);
  storage = earlier.keyBytes - sizeof args;
  return &earlier;
}

const RememberedOperation* FindLastFrameOperation(const FrameOperation& op, const TextFont* font) {
  if (op.keyBytes == 0) return nullptr;
  const int last = currentKeys ^ 1;
  const BYTE* key = keys[currentKeys] + op.keyAt;
  for (UINT slot = static_cast<UINT>(op.keyHash) & (kTableSlots - 1); table[slot] != 0;
       slot = (slot + 1) & (kTableSlots - 1)) {
    const RememberedOperation& earlier = operations[last][table[slot] - 1];
    if (earlier.hash == op.keyHash && earlier.font == font && earlier.keyBytes == op.keyBytes &&
        std::memcmp(keys[last] + earlier.keyAt, key, op.keyBytes) == 0)
      return &earlier;
  }
  return nullptr;
}

void RememberOperation(const RememberedOperation& made) {
  int& count = operationCount[currentKeys];
  if (count < kRememberedOperations) operations[currentKeys][count++] = made;
}

void EndFrameMemory(bool overflowed) {
  if (overflowed) operationCount[currentKeys] = 0;
  FillTable(currentKeys);
}

void ForgetFrameMemory() {
  operationCount[0] = operationCount[1] = 0;
  ClearTable();
}
