// The link block: the shared memory through which the client and the library
// exchange all multiplayer state, byte for byte as the client lays it out.
// The client writes these bytes from another process at any time, so every
// text is read with its field's bound: a field may hold no NUL at all.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

inline constexpr char LinkMappingName[] = "kez_dll";
inline constexpr char ClientWindowTitle[] = "KEZ 0.4 - Hollowmere - http://kez.hollowmere.net";
inline constexpr UINT TypedLineMessage = 5943;
inline constexpr int ChatLineCount = 10;
inline constexpr int ChatLineSize = 150;
inline constexpr int TagRecordCount = 32;
inline constexpr size_t LinkBlockSize = 7808;

#pragma pack(push, 1)
struct TagRecord {
  int32_t playerIndex;  // row of the host's player table; -1 ends the list
  char name[13];        // at most 12 characters and a NUL
};

struct LinkBlock {
  int32_t playerListBusy;                          // panel held while == 1
  char playerListText[2071];
  int32_t messageBusy;                             // message held while != 0
  char messageText[2044];                          // first byte 0x02 asks for re-flow
  int32_t tagsBusy;                                // tags held while == 1
  TagRecord tagRecords[TagRecordCount];
  uint8_t unused[1500];
  int32_t chatBusy;                                // chat lines held while != 0
  char chatLines[ChatLineCount][ChatLineSize];     // line 0 is the newest
  uint32_t typingVisibleStart;                     // host address inside typedText
  char typingPrefix[2];                            // written by the client only
  char typedText[127];                             // ends at the block's last byte
};
#pragma pack(pop)

static_assert(offsetof(LinkBlock, playerListBusy) == 0);
static_assert(offsetof(LinkBlock, playerListText) == 4);
static_assert(offsetof(LinkBlock, messageBusy) == 2075);
static_assert(offsetof(LinkBlock, messageText) == 2079);
static_assert(offsetof(LinkBlock, tagsBusy) == 4123);
static_assert(offsetof(LinkBlock, tagRecords) == 4127);
static_assert(sizeof(TagRecord) == 17);
static_assert(offsetof(LinkBlock, unused) == 4671);
static_assert(offsetof(LinkBlock, chatBusy) == 6171);
static_assert(offsetof(LinkBlock, chatLines) == 6175);
static_assert(offsetof(LinkBlock, chatLines) + ChatLineSize * 9 == 7525);
static_assert(offsetof(LinkBlock, typingVisibleStart) == 7675);
static_assert(offsetof(LinkBlock, typingPrefix) == 7679);
static_assert(offsetof(LinkBlock, typedText) == 7681);
static_assert(sizeof(LinkBlock) == LinkBlockSize);

// typingLine: the prefix followed by the typed text, at most 128 characters and a NUL.
inline constexpr size_t TypingLineOffset = offsetof(LinkBlock, typingPrefix);
inline constexpr size_t TypingLineCapacity = LinkBlockSize - TypingLineOffset;  // 129
inline constexpr size_t TypingLineMaxLength = 128;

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
