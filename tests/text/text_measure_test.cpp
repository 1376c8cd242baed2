// Measuring and wrapping on a glyph table with known advances: no device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "guarded_block.h"
#include "text/text_font.h"

namespace {
using namespace std::string_literals;

// Fills a font's glyph table by hand so that each character has a known advance, then checks
// measuring and wrapping against sums that can be done on paper. The fixture stores texture
// coordinates, from which the font derives its advances and line height, so no atlas has to be
// built. Table-driven cases cover control bytes, wrapping and storage limits; a further test
// repeats the limits against an inaccessible page. WrapText rewrites its input in place, so tests
// that also measure a text do that first.
constexpr uint32_t kAtlas = 256;
constexpr int kLineHeight = 16;

// Lower case 10 units, upper case 12, the space 5, code 127 nothing, the rest 6.
int KnownAdvance(int c) {
  if (c >= 'a' && c <= 'z') return 10;
  if (c >= 'A' && c <= 'Z') return 12;
  if (c == ' ') return 5;
  if (c == 127) return 0;
  return 6;
}

class KnownGlyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    font.atlasWidth = font.atlasHeight = kAtlas;
    font.atlasScale = 1.0f;
    int x = 0;
    for (int c = 32; c < 127; ++c) {
      const int w = KnownAdvance(c);
      // Left, top, right and bottom as fractions of the atlas. With a size of 256 these fractions
      // are exact in a float, so the tests can compare advances with plain equality.
      font.glyphs[c - 32] = {float(x) / kAtlas, 0.0f, float(x + w) / kAtlas,
                             float(kLineHeight) / kAtlas};
      // Keeps the left edge below 200, so even a 12-unit glyph ends inside the 256-texel atlas.
      // Glyphs may overlap, as only the differences between edges count here.
      x = (x + w + 1) % 200;
    }
  }
  TextFont font{"Arial", 10, 0};
};

struct MeasureCase {
  const char* label;
  std::string text;
  float wrapWidth;
  size_t storage;
  int32_t width, height;
};

TEST_F(KnownGlyphs, MeasureFollowsEveryControlByte) {
  // Tab stops are 50 units apart and chosen by the number of tabs on the line, not by the pen:
  // after ten letters the pen is at 100, one tab takes it back to 50, and cd ends at 70, so the
  // width stays 100. With wrapping at 55, a tab and one a reach 60; the next a starts a new line,
  // where three letters, a tab to 50 and b reach 60 again. No third line follows, as no character
  // comes after b.
  const MeasureCase cases[] = {
      {"empty text", "", 0, TextUnbounded, 0, 16},
      {"a single line break", "\n", 0, TextUnbounded, 0, 32},
      {"a trailing break counts its empty line", "ab\n", 0, TextUnbounded, 20, 32},
      {"tab after two characters goes to 50", "ab\tcd", 0, TextUnbounded, 70, 16},
      {"tab can move the pen backwards", "abcdefghij\tcd", 0, TextUnbounded, 100, 16},
      {"two tabs put the next character at 100", "\t\tc", 0, TextUnbounded, 110, 16},
      {"a line ending in tabs ends at its last character", "ab\t\t", 0, TextUnbounded, 20, 16},
      {"a line break restarts the tab count", "a\tb\n\tc", 0, TextUnbounded, 60, 32},
      {"an escape with zero colour bytes takes no room", "a\x01\0\0\0\0b"s, 0, TextUnbounded,
       20, 16},
      {"ignored bytes and 127 take no room", "a\x02\x08\x0B\x1F\x7F\x80\xFF" "b", 0,
       TextUnbounded, 20, 16},
      {"wrapping off keeps one line", std::string(100, 'a'), 0, TextUnbounded, 1000, 16},
      {"the character past the width stays on its line", "aaaaa", 25, TextUnbounded, 30, 32},
      {"wrapping restarts the tab count", "\taaaa\tb", 55, TextUnbounded, 60, 32},
      {"the text ends at its NUL", "abc\0def"s, 0, TextUnbounded, 30, 16},
      {"storage without a NUL ends the text", "abc", 0, 2, 20, 16},
      {"an escape cut short by storage ends the text", "ab\x01\x10\x20"s, 0, 5, 20, 16},
      {"a whole escape at storage's end is read", "ab\x01\x10\x20\x30\x40" "c"s, 0, 8, 30,
       16},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Values no measurement gives, so an extent left unwritten fails the comparison.
    TextExtent extent = {-1, -1};
    ASSERT_EQ(font.MeasureText(c.text.data(), &extent, c.wrapWidth, c.storage), S_OK);
    EXPECT_EQ(extent.width, c.width);
    EXPECT_EQ(extent.height, c.height);
  }
}

TEST_F(KnownGlyphs, MeasureRefusesNullArgumentsAndWritesNothing) {
  TextExtent extent = {7, 9};
  EXPECT_EQ(font.MeasureText(nullptr, &extent, 0), E_FAIL);
  EXPECT_EQ(extent.width, 7);
  EXPECT_EQ(extent.height, 9);
  EXPECT_EQ(font.MeasureText("abc", nullptr, 0), E_FAIL);
}

TEST_F(KnownGlyphs, DerivedMeasuresDivideByTheAtlasScale) {
  EXPECT_EQ(font.Advance('a'), 10.0f);
  EXPECT_EQ(font.LineHeight(), 16.0f);
  EXPECT_EQ(font.Advance(127), 0.0f);
  EXPECT_EQ(font.Advance(0x80), 0.0f);
  // A 512-texel atlas made for a 1024-texel font: a 20-texel glyph advances 40.
  font.atlasWidth = font.atlasHeight = 512;
  // The advance is the glyph's width in texels divided by the scale: 20 / 0.5 = 40, and likewise
  // 30 / 0.5 = 60 for the height.
  font.atlasScale = 0.5f;
  font.glyphs['W' - 32] = {100.0f / 512, 0.0f, 120.0f / 512, 30.0f / 512};
  EXPECT_EQ(font.Advance('W'), 40.0f);
  EXPECT_EQ(font.GlyphHeight('W'), 60.0f);
}

struct WrapCase {
  const char* label;
  std::string text;
  float width;
  size_t storage;  // TextUnbounded: the buffer is large
  std::string expected;
};

TEST_F(KnownGlyphs, WrapBreaksAtSpacesAndKeepsEscapesWhole) {
  // Each word is written with a separator before it, a space if it fits or a line break if not, so
  // a result begins with one too and runs of spaces shrink. At width 45, ab takes 20 and its space
  // 5; cd then ends at exactly 45 and stays, and ef would end at 70 and moves down. The added
  // separator can make the result outgrow its storage: with 6 bytes, five characters and the NUL
  // remain.
  const WrapCase cases[] = {
      {"two spaces, width for both", "ab  cd", 100, TextUnbounded, " ab cd"},
      {"width narrower than each word", "ab  cd", 15, TextUnbounded, "\nab\ncd"},
      {"empty text stays empty", "", 100, TextUnbounded, ""},
      {"spaces only give no words", "   ", 100, TextUnbounded, ""},
      {"the test leaves out the space, the carry keeps it", "ab cd ef", 45, TextUnbounded,
       " ab cd\nef"},
      {"a space inside an escape is a colour byte", "ab\x01\x20\x20\x00\xFF" "cd ef"s, 100,
       TextUnbounded, " ab\x01\x20\x20\x00\xFF" "cd ef"s},
      {"the overlay's re-flow mark becomes part of the first word", "\x02hello world", 500,
       TextUnbounded, " \x02hello world"},
      {"a word with a line break counts its widest line", "ab\ncdef gh", 45, TextUnbounded,
       " ab\ncdef\ngh"},
      {"the result is cut to fit its storage", "ab cd", 100, 6, " ab c"},
      {"a cut never splits an escape", "ab\x01\x11\x22\x33\x44"s, 100, 8, " ab"},
      {"input storage ending inside an escape ends the text", "ab cd\x01\x11\x22"s, 100, 8,
       " ab cd"},
      {"storage without a NUL", "abcd", 1000, 4, " ab"},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<char> buffer(64, '\xEE');
    std::memcpy(buffer.data(), c.text.data(), c.text.size());
    // Where the text fills its storage no NUL is written, so the filler byte follows and reading
    // on would show in the result.
    if (c.text.size() < c.storage) buffer[c.text.size()] = '\0';
    ASSERT_EQ(font.WrapText(buffer.data(), c.width, c.storage), S_OK);
    // One byte more than the expected text is compared, which checks the terminating NUL as well.
    EXPECT_EQ(std::string(buffer.data(), c.expected.size() + 1), c.expected + '\0');
    if (c.storage != TextUnbounded) {
      // Bytes from the storage limit on must still hold the filler.
      for (size_t i = c.storage; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], '\xEE') << "wrote past storage at byte " << i;
      }
    }
  }
}

// The text sits in the last bytes before an inaccessible page: any read or
// write past its storage faults.
TEST_F(KnownGlyphs, TextAtTheEndOfItsStorageIsNeverReadPast) {
  GuardedLinkBlock guarded;
  unsigned char* end = guarded.bytes() + LinkBlockSize;

  const char cutEscape[] = {'a', 'b', '\x01', '\x10', '\x20'};
  char* text = reinterpret_cast<char*>(end - sizeof(cutEscape));
  std::memcpy(text, cutEscape, sizeof(cutEscape));
  TextExtent extent = {};
  ASSERT_EQ(font.MeasureText(text, &extent, 0, sizeof(cutEscape)), S_OK);
  EXPECT_EQ(extent.width, 20);
  // The cut escape is dropped, which leaves room for the leading space: three characters and the
  // NUL fit in the five bytes.
  ASSERT_EQ(font.WrapText(text, 100, sizeof(cutEscape)), S_OK);
  EXPECT_STREQ(text, " ab");

  char* full = reinterpret_cast<char*>(end - 4);
  std::memcpy(full, "abcd", 4);
  ASSERT_EQ(font.MeasureText(full, &extent, 0, 4), S_OK);
  EXPECT_EQ(extent.width, 40);
  // Here the leading space and the NUL take two of the four bytes, so c and d are lost; the width
  // of 40 had to be measured before this.
  ASSERT_EQ(font.WrapText(full, 1000, 4), S_OK);
  EXPECT_STREQ(full, " ab");
}

TEST_F(KnownGlyphs, WrapRefusesWhatItCannotWrite) {
  char text[] = "ab";
  EXPECT_EQ(font.WrapText(nullptr, 100), E_FAIL);
  // Storage of zero bytes has no room even for the NUL, so the call is refused and the text stays
  // as it was.
  EXPECT_EQ(font.WrapText(text, 100, 0), E_FAIL);
  EXPECT_STREQ(text, "ab");
}
}  // namespace
