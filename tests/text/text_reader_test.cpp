// The one reader every walk over a text takes: the steps it yields, where it
// ends a text, what it reads, and the copy of a read that the overlay frame
// keys and lays out from. Each text lies at the very end of a guarded block,
// so a read past its storage faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "guarded_block.h"
#include "page_turn_rewrite.h"
#include "text/text_codes.h"

namespace {
using namespace std::string_literals;

// A step as a short token: a character as itself, "{AARRGGBB}" a colour,
// "\t", "\n", "[?]" an ignored byte; the end as "<nul>", "<cut>" (an escape's
// 0x01 with too few bytes after it) or "<end>" (the storage's end).
std::string Token(const TextStep& step) {
  switch (step.kind) {
    case TextStepKind::Character:
      return std::string(1, static_cast<char>(step.code));
    case TextStepKind::Colour: {
      char colour[16];
      std::snprintf(colour, sizeof colour, "{%08lX}", static_cast<unsigned long>(step.colour));
      return colour;
    }
    case TextStepKind::Tab:
      return "\\t";
    case TextStepKind::LineBreak:
      return "\\n";
    case TextStepKind::Ignored:
      return "[?]";
    case TextStepKind::End:
      if (step.length == 0) return "<end>";
      return step.code == TextColourEscape ? "<cut>" : "<nul>";
  }
  return "!";
}

struct Walk {
  std::string tokens;
  TextRead read;
  bool contiguous;  // every step begins where the one before it ended
};

Walk WalkOf(const char* text, size_t storage) {
  Walk walk = {"", {}, true};
  size_t next = 0;
  walk.read = ReadText(text, storage, [&](const TextStep& step) {
    walk.tokens += Token(step);
    walk.contiguous = walk.contiguous && step.at == next;
    next = step.at + step.length;
  });
  return walk;
}

// The bytes of a field, placed so that the field's last byte is the guarded
// block's last readable byte.
class GuardedText {
 public:
  explicit GuardedText(const std::string& field)
      : text_(reinterpret_cast<char*>(guarded_.bytes() + LinkBlockSize - field.size())) {
    std::memcpy(text_, field.data(), field.size());
  }
  const char* text() const { return text_; }

 private:
  GuardedLinkBlock guarded_;
  char* text_;
};

struct ReaderCase {
  const char* label;
  std::string field;  // the whole storage
  std::string tokens;
  size_t length, read;
};

const ReaderCase kReaderCases[] = {
    {"empty storage", "", "<end>", 0, 0},
    {"an empty text: its NUL", "\0zz"s, "<nul>", 0, 1},
    {"characters up to the NUL", "ab\0c"s, "ab<nul>", 2, 3},
    {"no NUL: the storage's end", "abc", "abc<end>", 3, 3},
    {"line breaks and tabs", "a\nb\t\n"s, "a\\nb\\t\\n<end>", 5, 5},
    {"ignored bytes, and 127 a character", "\x02\x1F\x7F\x80\xFF"s, "[?][?]\x7F[?][?]<end>", 5,
     5},
    {"a colour: blue, green, red, alpha", "\x01\x10\x20\x30\x40" "a\0"s,
     "{40302010}a<nul>", 6, 7},
    {"a colour's bytes may be NUL and 0x01", "a\x01\x00\x01\x00\x00" "b"s,
     "a{00000100}b<end>", 7, 7},
    {"a NUL straight after a colour", "\x01\xFF\xFF\xFF\xFF\0z"s, "{FFFFFFFF}<nul>", 5, 6},
    {"a colour filling the storage's last bytes", "ab\x01\x10\x20\x30\x40"s,
     "ab{40302010}<end>", 7, 7},
    {"a colour cut by the storage's end, one byte short", "ab\x01\x10\x20\x30"s, "ab<cut>", 2,
     3},
    {"a colour cut by the storage's end, at its last byte", "ab\x01"s, "ab<cut>", 2, 3},
    {"a cut colour opening the text", "\x01\x00"s, "<cut>", 0, 1},
};

TEST(TextReader, WalksEveryStepOnceAndEndsWhereTheBoundSays) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.label);
    const GuardedText field(c.field);
    const Walk walk = WalkOf(field.text(), c.field.size());
    EXPECT_EQ(walk.tokens, c.tokens);
    EXPECT_EQ(walk.read.length, c.length);
    EXPECT_EQ(walk.read.read, c.read);
    EXPECT_TRUE(walk.contiguous);
    EXPECT_EQ(TextLengthWithin(field.text(), c.field.size()), c.length);
  }
}

TEST(TextReader, AnUnboundedTextEndsAtItsNulAndReadsEveryEscapeWhole) {
  const std::string text = "a\x01\x00\x00\x00\x00\tb\n\0after"s;
  const Walk walk = WalkOf(text.data(), SIZE_MAX);
  EXPECT_EQ(walk.tokens, "a{00000000}\\tb\\n<nul>");
  EXPECT_EQ(walk.read.length, 9u);
  EXPECT_EQ(walk.read.read, 10u);
}

// The copy holds exactly the bytes the read took, and reading it with their
// count as its storage takes the same steps again.
TEST(TextReader, ACopyOfAReadReadsBackAsTheTextDid) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.label);
    const GuardedText field(c.field);
    std::vector<char> copy(c.field.size() + 8, 'x');
    const size_t copied = CopyTextRead(copy.data(), copy.size(), field.text(), c.field.size());
    ASSERT_EQ(copied, c.read);
    EXPECT_EQ(std::string(copy.data(), copied), c.field.substr(0, copied));
    EXPECT_EQ(std::string(copy.begin() + copied, copy.end()),
              std::string(copy.size() - copied, 'x'))
        << "nothing written past the bytes read";
    const Walk again = WalkOf(copy.data(), copied);
    // A read that a byte ended ends at the same byte; one the storage ended,
    // at the copy's end.
    EXPECT_EQ(again.tokens, c.tokens);
    EXPECT_EQ(again.read.length, c.length);
  }
}

TEST(TextReader, ACopyTooLongForItsRoomSaysSoAndWritesNoFurther) {
  struct Row {
    const char* label;
    std::string field;
    size_t room;
    size_t copied;  // room + 1: it did not fit
  };
  const Row rows[] = {
      {"the text and its NUL fill the room", "abc\0"s, 4, 4},
      {"the storage's end at the room's end", "abcd", 4, 4},
      {"the NUL one past the room", "abc\0"s, 3, 4},
      {"more characters than room", "abcdef", 4, 5},
      {"a colour that the room's end cuts", "ab\x01\x10\x20\x30\x40\0"s, 5, 6},
      {"a colour ending at the room's end, its NUL past it", "ab\x01\x10\x20\x30\x40\0"s, 7, 8},
      {"a colour cut by the storage, its 0x01 the room's last byte", "ab\x01\x10"s, 3, 3},
      {"a colour cut by the storage, its 0x01 past the room", "ab\x01\x10"s, 2, 3},
      {"no room, an empty storage", "", 0, 0},
      {"no room, an empty text", "\0"s, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const GuardedText field(row.field);
    std::vector<char> copy(row.room + 8, 'x');
    EXPECT_EQ(CopyTextRead(copy.data(), row.room, field.text(), row.field.size()), row.copied);
    EXPECT_EQ(std::string(copy.begin() + row.room, copy.end()), std::string(8, 'x'))
        << "nothing written past the room";
  }
}

// Another process rewrites the text's start while the copy is being made
// (here at the first read past the page turn): the copy holds each byte as it
// was read, the start from before the rewrite and the rest from after, and
// reads back as one text.
TEST(TextReader, ACopyHoldsEachByteAsItWasRead) {
  constexpr size_t kBeforeTurn = 8;
  PageTurnRewrite page(kBeforeTurn);
  const std::string was = "ab\x01\x10\x20\x30\x40" "cdefgh\0"s;
  page.Put(was);
  page.RewriteAtTurn("\0\0\0\0"s);
  char copy[32] = {};
  const size_t copied = CopyTextRead(copy, sizeof copy, page.text(), was.size());
  ASSERT_EQ(page.Rewrites(), 1);
  ASSERT_EQ(copied, was.size());
  EXPECT_EQ(std::string(copy, copied), was);
  EXPECT_EQ(WalkOf(copy, copied).tokens, "ab{40302010}cdefgh<nul>");
}

}  // namespace
