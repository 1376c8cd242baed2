/*
 * Checks the text built for a name tag: the name, a line break, and a health bar in brackets with
 * colour escapes. The tests assemble the expected bytes on their own from name, colour and bar
 * count, then compare them with the buffer and the returned length. They cover the health limits,
 * values that are not ordinary numbers, a bar cut by the end of the buffer, and names with and
 * without a NUL.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "overlay/name_tags.h"

namespace {
// The escape is the byte 0x01 and then the colour, lowest byte first: 0x99ff2b2b becomes 01 2b 2b
// ff 99.
std::string Colour(uint32_t argb) {
  std::string s(1, '\x01');
  for (int shift = 0; shift < 32; shift += 8) s += static_cast<char>((argb >> shift) & 0xFF);
  return s;
}

std::string ExpectedTag(const std::string& name, uint32_t barColour, int bars) {
  return name + "\n[" + Colour(barColour) + std::string(bars, 'l') + Colour(0x99ffffff) + "]";
}

constexpr uint32_t kRed = 0x99ff2b2b, kYellow = 0x99fcff00, kGreen = 0x9900ff00;
}  // namespace

// A bar that runs to the buffer's end: all the bytes the name and the rest of
// the tag leave over.
int BarsThatFit(const std::string& name) {
  // The last 1 is the byte for the closing NUL. Apart from name and bars a tag has 13 bytes, so
  // "Tommy" leaves NameTagTextSize - 19 bars.
  return static_cast<int>(NameTagTextSize - ExpectedTag(name, kGreen, 0).size() - 1);
}
constexpr int kAsManyAsFit = -1;

// The bar count is health / 10 rounded up, so 64.9 gives 7. The colour goes by the unrounded
// value: 65 is green and 64.9 yellow, 30 is yellow and 29.9 red.
TEST(NameTagText, BarLengthAndColourFollowHealthByteForByte) {
  struct Case {
    const char* label;
    float health;
    uint32_t colour;
    int bars;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"100", 100.0f, kGreen, 10},      {"65", 65.0f, kGreen, 7},
      {"64.9", 64.9f, kYellow, 7},      {"30", 30.0f, kYellow, 3},
      {"29.9", 29.9f, kRed, 3},         {"0.5", 0.5f, kRed, 1},
      {"0", 0.0f, kRed, 0},             {"negative", -25.0f, kRed, 0},
      {"NaN", std::nanf(""), kRed, 0},  {"negative infinity", -inf, kRed, 0},
      // Above 100 every further 10 points, started, add a bar.
      {"100.5", 100.5f, kGreen, 11},    {"150", 150.0f, kGreen, 15},
      {"1000", 1000.0f, kGreen, 100},
      {"1e9", 1e9f, kGreen, kAsManyAsFit},
      {"infinity", inf, kGreen, kAsManyAsFit},
  };
  const char name[13] = "Tommy";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char out[NameTagTextSize];
    // A nonzero fill makes untouched bytes visible: the loop at the end expects zeros from the
    // text's end to the last byte of the buffer.
    std::memset(out, 0x7F, sizeof out);
    size_t length = BuildNameTagText(out, name, c.health);
    const int bars = c.bars == kAsManyAsFit ? BarsThatFit("Tommy") : c.bars;
    std::string expected = ExpectedTag("Tommy", c.colour, bars);
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(std::string(out, length), expected);
    EXPECT_EQ(out[length], '\0');
    for (size_t i = length; i < sizeof out; ++i) EXPECT_EQ(out[i], '\0') << "byte " << i;
  }
}

TEST(NameTagText, LongestNameWithHugeHealthFillsTheBufferAndNoMore) {
  // Guard bytes around the buffer catch a write past its end.
  struct {
    char out[NameTagTextSize];
    char guard[16];
  } area;
  char field[13];
  // The expected name has 12 characters, so the thirteenth byte of the field must not reach the
  // tag.
  std::memset(field, 'N', sizeof field);  // 13 characters and no NUL
  const std::string name(12, 'N');
  ASSERT_GE(BarsThatFit(name), 100) << "the buffer holds a long bar with the longest name";
  for (float health : {1e9f, std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::max()}) {
    SCOPED_TRACE(health);
    std::memset(area.guard, 0x5A, sizeof area.guard);
    size_t length = BuildNameTagText(area.out, field, health);
    EXPECT_EQ(length + 1, NameTagTextSize);
    EXPECT_EQ(std::string(area.out, length), ExpectedTag(name, kGreen, BarsThatFit(name)));
    for (char g : area.guard) EXPECT_EQ(g, 0x5A);
  }
}

// The 'x' and 'y' behind the NUL in the second case must not appear in the tag. Health 50 gives
// five yellow bars in all three cases.
TEST(NameTagText, ShortNamesStopAtTheirNul) {
  struct Case {
    const char* label;
    char field[13];
    std::string name;
  };
  const Case cases[] = {
      {"empty", {0}, ""},
      {"one", {'A', 0, 'x', 'y'}, "A"},
      {"twelve", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 0}, "abcdefghijkl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char out[NameTagTextSize];
    size_t length = BuildNameTagText(out, c.field, 50.0f);
    EXPECT_EQ(std::string(out, length), ExpectedTag(c.name, kYellow, 5));
  }
}
