// The link block: the shared memory through which the client and the library
// exchange all multiplayer state, byte for byte as the client lays it out.
// The client writes these bytes from another process at any time, so every
// text is read with its field's bound: a field may hold no NUL at all.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

#include "kez/link_block.h"

// The layout, the names and the message are defined once, in the header the
// client is written against; these are the library's typed names for them.
inline constexpr char LinkMappingName[] = KEZ_LINK_MAPPING_NAME;
inline constexpr char ClientWindowTitle[] = KEZ_CLIENT_WINDOW_TITLE;
inline constexpr UINT TypedLineMessage = KEZ_TYPED_LINE_MESSAGE;
inline constexpr int ChatLineCount = KEZ_CHAT_LINE_COUNT;
inline constexpr int ChatLineSize = KEZ_CHAT_LINE_SIZE;
inline constexpr int TagRecordCount = KEZ_TAG_RECORD_COUNT;
inline constexpr size_t LinkBlockSize = KEZ_LINK_BLOCK_SIZE;

// typingLine: the prefix followed by the typed text, at most 128 characters and a NUL.
inline constexpr size_t TypingLineOffset = KEZ_TYPING_LINE_OFFSET;
inline constexpr size_t TypingLineCapacity = KEZ_TYPING_LINE_SIZE;
inline constexpr size_t TypingLineMaxLength = KEZ_TYPING_LINE_MAX_LENGTH;

extern LinkBlock* linkBlock;  // this process's view; null until attached
extern HWND clientWindow;     // target of TypedLineMessage; null until attached

// Length of the text in a field of `size` bytes: up to its NUL, or `size` when
// the writer left none.
size_t BoundedLength(const char* field, size_t size);

// Copies a field into `out` (at least size + 1 bytes) and always ends it with a NUL.
void CopyField(char* out, const char* field, size_t size);

// One plain 32-bit load of a busy flag or index the client may change at any time.
inline int32_t ReadShared(const int32_t& value) {
  return *static_cast<const volatile int32_t*>(&value);
}
inline void WriteShared(int32_t& value, int32_t v) {
  *static_cast<volatile int32_t*>(&value) = v;
}

// typingVisibleStart names a byte of typedText by its address in this
// process's view of the block, in 32 bits. A 64-bit view may lie above 4 GiB,
// so the field holds the address's low 32 bits and is read back by its
// distance from the view's own: the same value a 32-bit process stores.
uint32_t VisibleStartValue(const char* place);
// The byte from typedText to the block's end that `value` names, or null when
// it names none.
char* VisibleStartPlace(uint32_t value);

// typingLine as a pointer into the block, and its length within its 129 bytes
// (129 when the client left no NUL in it).
char* TypingLine();
size_t TypingLineLength();
