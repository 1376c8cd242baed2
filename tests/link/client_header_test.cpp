// kez/link_block.h is what a client is written against, in C or C++. The
// library takes its layout and names from it; these tests compare what a C99
// compiler makes of the header with what the library uses, and both with the
// numbers of the block itself.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "header_facts_c.h"
#include "link/chat_log.h"
#include "link/link_block.h"
#include "text/text_codes.h"

// The renderer's text codes are the ones the header gives clients.
static_assert(KEZ_TEXT_COLOUR == TextColourEscape);
// Checked while compiling, so a mismatch stops the build. The length is 5: the marker byte and
// four colour bytes.
static_assert(KEZ_TEXT_COLOUR_LENGTH == TextEscapeLength);
static_assert(KEZ_TEXT_TAB == TextTab);
static_assert(KEZ_TEXT_LINE_BREAK == TextLineBreak);

namespace {

// Keyed by name so that rows can be looked up in any order. A name listed twice would keep just
// its last value.
std::map<std::string, long long> FactsFromC() {
  size_t count = 0;
  const HeaderFact* facts = HeaderFactsSeenFromC(&count);
  std::map<std::string, long long> byName;
  for (size_t i = 0; i < count; ++i) byName[facts[i].name] = facts[i].value;
  return byName;
}

TEST(ClientHeader, CAndTheLibrarySeeTheSameLayoutAndValues) {
  struct Row {
    const char* name;            // as the C side names it
    long long expected;          // the block's own number
    long long library;           // what the library compiles with
  };
  // The offsets follow from the sizes with no padding between fields, which is why many are odd:
  // 32 tag records of 17 bytes from 4127 end at 4671, ten chat lines of 150 from 6175 end at 7675,
  // and 127 bytes of typed text from 7681 end at 7808.
  const Row rows[] = {
      {"offset of playerListBusy", 0, offsetof(LinkBlock, playerListBusy)},
      {"offset of playerListText", 4, offsetof(LinkBlock, playerListText)},
      {"offset of messageBusy", 2075, offsetof(LinkBlock, messageBusy)},
      {"offset of messageText", 2079, offsetof(LinkBlock, messageText)},
      {"offset of tagsBusy", 4123, offsetof(LinkBlock, tagsBusy)},
      {"offset of tagRecords", 4127, offsetof(LinkBlock, tagRecords)},
      {"offset of unused", 4671, offsetof(LinkBlock, unused)},
      {"offset of chatBusy", 6171, offsetof(LinkBlock, chatBusy)},
      {"offset of chatLines", 6175, offsetof(LinkBlock, chatLines)},
      {"offset of typingVisibleStart", 7675, offsetof(LinkBlock, typingVisibleStart)},
      {"offset of typingPrefix", 7679, offsetof(LinkBlock, typingPrefix)},
      {"offset of typedText", 7681, offsetof(LinkBlock, typedText)},
      {"size of LinkBlock", 7808, sizeof(LinkBlock)},
      {"size of TagRecord", 17, sizeof(TagRecord)},
      {"offset of TagRecord.name", 4, offsetof(TagRecord, name)},
      {"size of a chat line", 150, sizeof(LinkBlock::chatLines[0])},
      {"KEZ_TYPED_LINE_MESSAGE", 5943, TypedLineMessage},
      {"KEZ_TYPED_LINE_WPARAM", 0, KEZ_TYPED_LINE_WPARAM},
      {"KEZ_TYPED_LINE_LPARAM_EMPTY", 3, KEZ_TYPED_LINE_LPARAM_EMPTY},
      {"KEZ_TYPED_LINE_LPARAM_MAX", 129, static_cast<long long>(TypingLineMaxLength) + 1},
      {"KEZ_LINK_BLOCK_SIZE", 7808, LinkBlockSize},
      {"KEZ_CHAT_LINE_COUNT", 10, ChatLineCount},
      {"KEZ_CHAT_LINE_SIZE", 150, static_cast<long long>(ChatTextMaxLength) + 1},
      {"KEZ_TAG_RECORD_COUNT", 32, TagRecordCount},
      {"KEZ_TYPING_LINE_OFFSET", 7679, TypingLineOffset},
      {"KEZ_TYPING_LINE_SIZE", 129, TypingLineCapacity},
      {"KEZ_TYPING_LINE_MAX_LENGTH", 128, TypingLineMaxLength},
      {"KEZ_TYPED_TEXT_MAX_LENGTH", 126, sizeof(LinkBlock::typedText) - 1},
      {"KEZ_BUSY", 1, KEZ_BUSY},
      {"KEZ_FREE", 0, KEZ_FREE},
      {"KEZ_TAG_LIST_END", -1, KEZ_TAG_LIST_END},
      {"KEZ_TAG_FIRST_ROW", 1, KEZ_TAG_FIRST_ROW},
      {"KEZ_TAG_LAST_ROW", 33, KEZ_TAG_LAST_ROW},
      {"KEZ_MESSAGE_REFLOW", 2, KEZ_MESSAGE_REFLOW},
      {"KEZ_MESSAGE_REFLOW_MAX_LENGTH", 2042, sizeof(LinkBlock::messageText) - 2},
      {"KEZ_TEXT_COLOUR", 1, TextColourEscape},
      {"KEZ_TEXT_TAB_STOP", 50, static_cast<long long>(TextTabStop)},
  };
  const std::map<std::string, long long> fromC = FactsFromC();
  // Together with the lookup below this pairs the two lists one to one: the count catches a fact
  // without a row, the lookup a row without a fact.
  EXPECT_EQ(fromC.size(), sizeof rows / sizeof rows[0]) << "every fact of the C side has a row";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto c = fromC.find(row.name);
    ASSERT_NE(c, fromC.end()) << "the C side names no such fact";
    // Both sides are compared with the written number and not just with each other, so a change
    // made in the shared header cannot pass by altering both alike.
    EXPECT_EQ(c->second, row.expected) << "C";
    EXPECT_EQ(row.library, row.expected) << "the library";
  }
}

TEST(ClientHeader, CAndTheLibraryLookForTheSameMappingAndWindow) {
  // The literals are repeated here for the same reason: clients already built hold these exact
  // strings, and a change would keep the two sides from finding each other.
  EXPECT_STREQ(MappingNameSeenFromC(), "kez_dll");
  EXPECT_STREQ(LinkMappingName, "kez_dll");
  EXPECT_STREQ(WindowTitleSeenFromC(), "KEZ 0.4 - Hollowmere - http://kez.hollowmere.net");
  EXPECT_STREQ(ClientWindowTitle, "KEZ 0.4 - Hollowmere - http://kez.hollowmere.net");
}

// The header's text helpers as C and as C++ compile them.
struct TextHelpers {
  const char* language;
  size_t (*putColour)(char*, size_t, size_t, uint32_t);
  size_t (*textLength)(const char*, size_t);
};
// The same helpers compiled by each language, so that every row below runs against both.
const TextHelpers helpers[] = {{"C", PutColourFromC, TextLengthFromC},
                               {"C++", kez_put_colour, kez_text_length}};

// Where the renderer's own reader ends a text of `storage` bytes.
size_t RendererTextEnd(const char* text, size_t storage) {
  size_t at = 0;
  // The position must grow by the current step before the next one is read, so the addition is in
  // the body and the read in the loop's last clause. For a colour code followed by a NUL, the
  // first step adds 5 and the second is the end, giving 5.
  for (TextStep step = ReadTextStep(text, at, storage); step.kind != TextStepKind::End;
       step = ReadTextStep(text, at, storage))
    at += step.length;
  return at;
}

TEST(ClientHeader, ColourCodeHelperWritesTheColourTheRendererReadsOrNothing) {
  // Extra bytes past the size the helper is told about, so that a write beyond the field shows up
  // instead of landing in unrelated memory.
  constexpr size_t kGuard = 8;
  constexpr char kUntouched = 'x';
  struct Row {
    const char* label;
    size_t size, at;
    uint32_t argb;
    bool fits;
  };
  // A code fits when its start plus 5 bytes plus 1 for a NUL stays within the size: 2 + 6 = 8 fits
  // a field of 8, 3 + 6 = 9 does not. A start of 11 lies inside the guard bytes, where a stray
  // code would still be seen.
  const Row rows[] = {
      {"opaque black: three 0 bytes", 16, 0, 0xFF000000u, true},
      {"opaque blue: green and red 0", 16, 3, 0xFF0000FFu, true},
      {"see-through red: alpha 0", 16, 2, 0x00FF0000u, true},
      {"all four bytes differ", 16, 1, 0x80402010u, true},
      {"the code and its NUL fill the field", 8, 2, 0xFF00FF00u, true},
      {"no room for the NUL after it", 8, 3, 0xFF00FF00u, false},
      {"at the field's end", 8, 8, 0xFF00FF00u, false},
      {"past the field's end", 8, 11, 0xFF00FF00u, false},
  };
  for (const TextHelpers& h : helpers) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(h.language) + ": " + row.label);
      std::vector<char> field(row.size + kGuard, kUntouched);
      const size_t after = h.putColour(field.data(), row.size, row.at, row.argb);
      if (!row.fits) {
        // A refused code returns the position it was given, so a caller can go on writing text
        // from there.
        EXPECT_EQ(after, row.at);
        EXPECT_EQ(std::string(field.begin(), field.end()), std::string(field.size(), kUntouched));
        continue;
      }
      EXPECT_EQ(after, row.at + KEZ_TEXT_COLOUR_LENGTH);
      // Only the field's real size is passed, so the reader cannot make use of the guard bytes.
      const TextStep step = ReadTextStep(field.data(), row.at, row.size);
      EXPECT_EQ(step.kind, TextStepKind::Colour);
      EXPECT_EQ(step.length, size_t{KEZ_TEXT_COLOUR_LENGTH});
      EXPECT_EQ(step.colour, D3DCOLOR{row.argb});
      // Every byte outside the code must be untouched, including the one just after it: the helper
      // keeps room for the NUL but leaves writing it to the caller.
      for (size_t i = 0; i < field.size(); ++i) {
        if (i >= row.at && i < after) continue;
        EXPECT_EQ(field[i], kUntouched) << "byte " << i;
      }
    }
  }
}

TEST(ClientHeader, TextLengthHelperEndsTextsWhereTheRendererDoes) {
  using namespace std::string_literals;
  struct Row {
    const char* label;
    // A std::string built with the s suffix, because the zero bytes inside would end an ordinary C
    // string early.
    std::string bytes;  // the whole field
    size_t length;      // where the text ends
  };
  // A zero inside a colour code is data and only one outside ends the text: "A", a 5-byte code and
  // "B" give 7. That literal is split before the "B", which would otherwise be read as another hex
  // digit. A code without all its bytes ends the text where it starts, so "ab" and a cut code give
  // 2.
  const Row rows[] = {
      {"plain text and its NUL", "abc\0zz"s, 3},
      {"a black code's 0 bytes inside the text", "A\x01\x00\x00\x00\xFF" "B\0zz"s, 7},
      {"a blue code opening the text", "\x01\xFF\x00\x00\xFF" "hi\0"s, 7},
      {"a NUL straight after a code", "\x01\x00\x00\x00\xFF\0zz"s, 5},
      {"a code whose alpha byte is 0, then a NUL", "ab\x01\xFF\xFF\xFF\x00\0"s, 7},
      {"no NUL: the field's end", "abcdef"s, 6},
      {"a code cut short by the field's end", "ab\x01\x00\x00"s, 2},
      {"a code filling the field's last bytes", "ab\x01\x00\x00\x00\xFF"s, 7},
  };
  for (const TextHelpers& h : helpers) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(h.language) + ": " + row.label);
      // The renderer's reader is held to the same number first, so a wrong expectation in a row is
      // told apart from a wrong helper.
      EXPECT_EQ(RendererTextEnd(row.bytes.data(), row.bytes.size()), row.length) << "renderer";
      EXPECT_EQ(h.textLength(row.bytes.data(), row.bytes.size()), row.length);
    }
  }
}

}  // namespace
