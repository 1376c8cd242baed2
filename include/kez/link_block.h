/* kez/link_block.h: everything a KEZ client shares with kez.dll.
 *
 * Before the game loads kez.dll, the client creates a named file mapping of at
 * least KEZ_LINK_BLOCK_SIZE bytes (the link block, laid out as LinkBlock below)
 * and a top-level window titled exactly KEZ_CLIENT_WINDOW_TITLE. Both
 * processes then read and write the block at any time; the library sends the
 * window KEZ_TYPED_LINE_MESSAGE when the player submits a line. docs/client.md
 * tells the whole contract: who writes which field, and when.
 *
 * Plain C99 and C++: fixed-width integers and char only. The block is
 * byte-packed (most 32-bit fields are not 4-byte aligned) and little-endian.
 * Texts are single-byte and end with a NUL inside their field; a colour code
 * inside a text may hold 0 bytes that do not end it (see KEZ_TEXT_COLOUR). */
#ifndef KEZ_LINK_BLOCK_H
#define KEZ_LINK_BLOCK_H

#include <stddef.h>
#include <stdint.h>

/* The names the client creates and the library looks up. */
#define KEZ_LINK_MAPPING_NAME "kez_dll"
#define KEZ_CLIENT_WINDOW_TITLE "KEZ 0.4 - Hollowmere - http://kez.hollowmere.net"

/* The one message the library sends, to the client window only, with
 * SendMessageA when the player submits a chat line or a client command.
 * wParam is KEZ_TYPED_LINE_WPARAM; lParam is the typing line's length plus one
 * for its NUL: KEZ_TYPED_LINE_LPARAM_EMPTY with nothing typed, at most
 * KEZ_TYPED_LINE_LPARAM_MAX. The client reads the line from the block while it
 * handles the message; the library empties typedText once the call returns. */
#define KEZ_TYPED_LINE_MESSAGE 5943 /* 0x1737 */
#define KEZ_TYPED_LINE_WPARAM 0
#define KEZ_TYPED_LINE_LPARAM_EMPTY 3   /* the two prefix characters and the NUL */
#define KEZ_TYPED_LINE_LPARAM_MAX 129   /* the prefix, 126 typed characters and the NUL */

/* Sizes of the block and its fields, in bytes. A text field of size n holds at
 * most n - 1 characters and its NUL. */
#define KEZ_LINK_BLOCK_SIZE 7808
#define KEZ_PLAYER_LIST_TEXT_SIZE 2071
#define KEZ_MESSAGE_TEXT_SIZE 2044
#define KEZ_TAG_RECORD_COUNT 32
#define KEZ_TAG_NAME_SIZE 13
#define KEZ_UNUSED_SIZE 1500
#define KEZ_CHAT_LINE_COUNT 10
#define KEZ_CHAT_LINE_SIZE 150
#define KEZ_TYPING_PREFIX_SIZE 2
#define KEZ_TYPED_TEXT_SIZE 127

/* The typing line: typingPrefix followed by typedText, read as one string
 * from typingPrefix on. The library types into it while it is shorter than
 * KEZ_TYPING_LINE_MAX_LENGTH, so typedText holds at most
 * KEZ_TYPED_TEXT_MAX_LENGTH characters. */
#define KEZ_TYPING_LINE_OFFSET 7679
#define KEZ_TYPING_LINE_SIZE 129
#define KEZ_TYPING_LINE_MAX_LENGTH 128
#define KEZ_TYPED_TEXT_MAX_LENGTH 126

/* Busy flags. A writer stores KEZ_BUSY in a section's flag while it rewrites
 * the section and KEZ_FREE when it is done; the library then leaves the
 * section alone. The flags are not all read alike:
 *   playerListBusy, tagsBusy - hold their section only while they equal KEZ_BUSY;
 *   messageBusy, chatBusy    - hold their section while they are not KEZ_FREE.
 * The library itself writes only chatBusy. */
#define KEZ_BUSY 1
#define KEZ_FREE 0

/* tagRecords: read from the first record on until a record whose playerIndex
 * is KEZ_TAG_LIST_END, or all KEZ_TAG_RECORD_COUNT of them. An index from
 * KEZ_TAG_FIRST_ROW to KEZ_TAG_LAST_ROW names a row of the game's player table;
 * any other value skips the record. */
#define KEZ_TAG_LIST_END (-1)
#define KEZ_TAG_FIRST_ROW 1
#define KEZ_TAG_LAST_ROW 33

/* messageText whose first byte is KEZ_MESSAGE_REFLOW is re-broken in place to
 * the message box's width once; it may grow by one character, so such a
 * message holds at most KEZ_MESSAGE_REFLOW_MAX_LENGTH characters. */
#define KEZ_MESSAGE_REFLOW 0x02
#define KEZ_MESSAGE_REFLOW_MAX_LENGTH 2042

/* Codes inside every drawn text:
 *   KEZ_TEXT_COLOUR and four bytes (blue, green, red, alpha): the characters
 *     after it take that colour. The four bytes are any values, 0 among them,
 *     and a 0 there does not end the text: black, blue, green and red codes
 *     all hold a 0 byte. Never copy or measure such a text with strlen,
 *     strcpy, strncpy, or any routine that stops at the first 0 byte: it stops
 *     inside the code, and the library then draws whatever bytes the field
 *     held after it from an earlier text. Write codes with kez_put_colour and
 *     take a text's length with kez_text_length, below.
 *   KEZ_TEXT_TAB: the n-th tab of a line moves to KEZ_TEXT_TAB_STOP x n
 *     pixels from the line's start, wherever the text before it ended: a tab
 *     after text wider than that goes back and draws over it. Every line,
 *     begun by a line feed or by wrapping, counts its tabs from 1 again. Name
 *     tags skip tabs.
 *   KEZ_TEXT_LINE_BREAK: breaks the line.
 * Characters 32 to 127 are drawn; every other byte is skipped. */
#define KEZ_TEXT_COLOUR 0x01
#define KEZ_TEXT_COLOUR_LENGTH 5
#define KEZ_TEXT_TAB 0x09
#define KEZ_TEXT_TAB_STOP 50
#define KEZ_TEXT_LINE_BREAK 0x0A

/* Writes a colour code for `argb` (0xAARRGGBB, alpha in the top byte, as a
 * Direct3D colour) into the field `text` of `size` bytes at position `at`:
 * KEZ_TEXT_COLOUR, then blue, green, red and alpha. Returns the position
 * after the code, at + KEZ_TEXT_COLOUR_LENGTH. When the code and a NUL after
 * it do not fit in the field, writes nothing and returns `at`. */
static inline size_t kez_put_colour(char* text, size_t size, size_t at, uint32_t argb) {
  if (at >= size || size - at < (size_t)KEZ_TEXT_COLOUR_LENGTH + 1) return at;
  text[at] = (char)KEZ_TEXT_COLOUR;
  text[at + 1] = (char)(unsigned char)(argb & 0xFFu);         /* blue */
  text[at + 2] = (char)(unsigned char)((argb >> 8) & 0xFFu);  /* green */
  text[at + 3] = (char)(unsigned char)((argb >> 16) & 0xFFu); /* red */
  text[at + 4] = (char)(unsigned char)((argb >> 24) & 0xFFu); /* alpha */
  return at + (size_t)KEZ_TEXT_COLOUR_LENGTH;
}

/* The length in bytes of the text in the field `text` of `size` bytes, as the
 * library reads it: up to the first NUL that is not one of a colour code's
 * four bytes, or up to the field's end, or up to a colour code that the
 * field's end cuts short (the library ends the text before it). Copy that
 * many bytes and then a NUL, never a C string's length. */
static inline size_t kez_text_length(const char* text, size_t size) {
  size_t at = 0;
  while (at < size && text[at] != 0) {
    if (text[at] == (char)KEZ_TEXT_COLOUR) {
      if (size - at < (size_t)KEZ_TEXT_COLOUR_LENGTH) break;
      at += (size_t)KEZ_TEXT_COLOUR_LENGTH;
    } else {
      ++at;
    }
  }
  return at;
}

/* pack(1): no padding anywhere; a compiler that ignored it would fail the
 * layout checks below. */
#pragma pack(push, 1)

typedef struct TagRecord {
  int32_t playerIndex;               /* row of the player table; KEZ_TAG_LIST_END ends the list */
  char name[KEZ_TAG_NAME_SIZE];      /* the name shown over the player */
} TagRecord;

typedef struct LinkBlock {
  int32_t playerListBusy;                                     /* client */
  char playerListText[KEZ_PLAYER_LIST_TEXT_SIZE];             /* client */
  int32_t messageBusy;                                        /* client */
  char messageText[KEZ_MESSAGE_TEXT_SIZE];                    /* client; re-flowed by the library */
  int32_t tagsBusy;                                           /* client */
  TagRecord tagRecords[KEZ_TAG_RECORD_COUNT];                 /* client */
  uint8_t unused[KEZ_UNUSED_SIZE];                            /* nobody's: the library never touches it */
  int32_t chatBusy;                                           /* client and library */
  char chatLines[KEZ_CHAT_LINE_COUNT][KEZ_CHAT_LINE_SIZE];    /* client and library; line 0 the newest */
  uint32_t typingVisibleStart;                                /* library only: an address in the game */
  char typingPrefix[KEZ_TYPING_PREFIX_SIZE];                  /* client: two characters, never a NUL */
  char typedText[KEZ_TYPED_TEXT_SIZE];                        /* library; the client reads it */
} LinkBlock;

#pragma pack(pop)

/* The layout, checked where the header is compiled: static_assert in C++,
 * an array that cannot have a negative size in C. */
#if defined(__cplusplus)
#define KEZ_LINK_LAYOUT_CHECK(name, condition) static_assert(condition, #name)
#else
#define KEZ_LINK_LAYOUT_CHECK(name, condition) \
  typedef char kez_link_layout_check_##name[(condition) ? 1 : -1]
#endif

KEZ_LINK_LAYOUT_CHECK(tag_record_size, sizeof(TagRecord) == 17);
KEZ_LINK_LAYOUT_CHECK(tag_name, offsetof(TagRecord, name) == 4);
KEZ_LINK_LAYOUT_CHECK(player_list_busy, offsetof(LinkBlock, playerListBusy) == 0);
KEZ_LINK_LAYOUT_CHECK(player_list_text, offsetof(LinkBlock, playerListText) == 4);
KEZ_LINK_LAYOUT_CHECK(message_busy, offsetof(LinkBlock, messageBusy) == 2075);
KEZ_LINK_LAYOUT_CHECK(message_text, offsetof(LinkBlock, messageText) == 2079);
KEZ_LINK_LAYOUT_CHECK(tags_busy, offsetof(LinkBlock, tagsBusy) == 4123);
KEZ_LINK_LAYOUT_CHECK(tag_records, offsetof(LinkBlock, tagRecords) == 4127);
KEZ_LINK_LAYOUT_CHECK(unused, offsetof(LinkBlock, unused) == 4671);
KEZ_LINK_LAYOUT_CHECK(chat_busy, offsetof(LinkBlock, chatBusy) == 6171);
KEZ_LINK_LAYOUT_CHECK(chat_lines, offsetof(LinkBlock, chatLines) == 6175);
KEZ_LINK_LAYOUT_CHECK(oldest_chat_line,
                      offsetof(LinkBlock, chatLines) + KEZ_CHAT_LINE_SIZE * (KEZ_CHAT_LINE_COUNT - 1) == 7525);
KEZ_LINK_LAYOUT_CHECK(typing_visible_start, offsetof(LinkBlock, typingVisibleStart) == 7675);
KEZ_LINK_LAYOUT_CHECK(typing_prefix, offsetof(LinkBlock, typingPrefix) == 7679);
KEZ_LINK_LAYOUT_CHECK(typed_text, offsetof(LinkBlock, typedText) == 7681);
KEZ_LINK_LAYOUT_CHECK(block_size, sizeof(LinkBlock) == KEZ_LINK_BLOCK_SIZE);
KEZ_LINK_LAYOUT_CHECK(typing_line_offset, offsetof(LinkBlock, typingPrefix) == KEZ_TYPING_LINE_OFFSET);
KEZ_LINK_LAYOUT_CHECK(typing_line_size, KEZ_LINK_BLOCK_SIZE - KEZ_TYPING_LINE_OFFSET == KEZ_TYPING_LINE_SIZE);
KEZ_LINK_LAYOUT_CHECK(typing_line_lparam_max, KEZ_TYPING_LINE_MAX_LENGTH + 1 == KEZ_TYPED_LINE_LPARAM_MAX);

#undef KEZ_LINK_LAYOUT_CHECK

#endif /* KEZ_LINK_BLOCK_H */
