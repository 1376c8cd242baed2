/*
 * Checks the console's key table against a second copy built here in a different way, along with
 * the name lookup and the text comparison. KeysByGroup rebuilds the rows from runs of consecutive
 * codes and a list of single rows, and the first test compares both row by row, so order counts as
 * well as content. The remaining tests cover whole-name lookup and case folding that is limited to
 * ASCII letters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/equals_ignoring_case.h"
#include "console/key_names.h"

namespace {

struct ExpectedKey {
  std::string name;
  uint32_t code;
};

// The table as its groups describe it: ranges that run in step, then single rows.
std::vector<ExpectedKey> KeysByGroup() {
  std::vector<ExpectedKey> keys;
  // The codes in this run and the next are the ASCII values of '0' and 'A' counted upwards, though
  // the letter names are lower case: i = 2 gives "2" with 0x32 here and "c" with 0x43 below.
  for (int i = 0; i < 10; ++i) keys.push_back({std::string(1, char('0' + i)), 0x30u + i});
  for (int i = 0; i < 26; ++i) keys.push_back({std::string(1, char('a' + i)), 0x41u + i});
  for (int i = 0; i < 12; ++i) keys.push_back({"F" + std::to_string(i + 1), 0x70u + i});
  for (int i = 0; i < 10; ++i) keys.push_back({"num_" + std::to_string(i), 0x60u + i});
  const std::vector<ExpectedKey> singles = {
      {"num_mul", 0x6A}, {"num_add", 0x6B}, {"num_sep", 0x6C}, {"num_sub", 0x6D},
      {"num_div", 0x6F}, {"lshift", 0xA0},  {"rshift", 0xA1},  {"lctrl", 0xA2},
      {"rctrl", 0xA3},   {"mouse1", 0x01},  {"mouse2", 0x02},  {"mouse3", 0x04},
      {"mouse4", 0x05},  {"mouse5", 0x06},  {"bkspc", 0x08},   {"tab", 0x09},
      {"enter", 0x0D},   {"space", 0x20},   {"pgup", 0x21},    {"pgdn", 0x22},
      {"end", 0x23},     {"home", 0x24},    {"arrow_l", 0x25}, {"arrow_u", 0x26},
      {"arrow_r", 0x27}, {"arrow_d", 0x28}, {"insert", 0x2D},  {"delete", 0x2E}};
  keys.insert(keys.end(), singles.begin(), singles.end());
  return keys;
}

TEST(KeyNames, TableHoldsTheEightySixKeysInOrderWithTheirVirtualKeyCodes) {
  const std::vector<ExpectedKey> expected = KeysByGroup();
  // Fatal, because the loop indexes `expected` up to KeyNameCount. The groups add up to 10 + 26 +
  // 12 + 10 + 28 = 86 rows.
  ASSERT_EQ(expected.size(), static_cast<size_t>(KeyNameCount));
  for (int i = 0; i < KeyNameCount; ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1) + " " + expected[i].name);
    EXPECT_STREQ(keyNames[i].name, expected[i].name.c_str());
    EXPECT_EQ(keyNames[i].code, expected[i].code);
    EXPECT_LE(std::strlen(keyNames[i].name), 7u);
  }
}

TEST(KeyNames, NoTwoNamesAreEqualIgnoringCase) {
  for (int i = 0; i < KeyNameCount; ++i) {
    // Starting at i + 1 compares each pair once and no row with itself.
    for (int j = i + 1; j < KeyNameCount; ++j) {
      EXPECT_FALSE(EqualsIgnoringCase(keyNames[i].name, keyNames[j].name))
          << keyNames[i].name << " / " << keyNames[j].name;
    }
  }
}

TEST(KeyNames, LookupFoldsCaseAndMatchesOnlyWholeNames) {
  struct Case {
    const char* text;
    const char* found;  // null: no row
  };
  // "arrow_left" and "arrow_" run past and stop short of the row "arrow_l", so a prefix match in
  // either direction would show. "f" is a row of its own although "f1" begins with it.
  const Case cases[] = {
      {"F1", "F1"},          {"f1", "F1"},          {"f12", "F12"},        {"NUM_0", "num_0"},
      {"Arrow_L", "arrow_l"}, {"delete", "delete"},  {"INSERT", "insert"},  {"z", "z"},
      {"mouse5", "mouse5"},  {"arrow_left", nullptr}, {"arrow_", nullptr},  {"f13", nullptr},
      {"num_dec", nullptr},  {"", nullptr},          {"f", "f"},            {"F", "f"},
      {"\xc9", nullptr},     {"space ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    const KeyName* key = FindKeyName(c.text);
    if (!c.found) {
      EXPECT_EQ(key, nullptr);
    } else {
      ASSERT_NE(key, nullptr);
      EXPECT_STREQ(key->name, c.found);
    }
  }
  // Dereferenced unchecked: the loop above has found both names, or its ASSERT has ended the test.
  EXPECT_EQ(FindKeyName("delete")->code, 0x2Eu);
  EXPECT_EQ(FindKeyName("insert")->code, 0x2Du);
  EXPECT_EQ(FindKeyName(nullptr), nullptr);
}

TEST(EqualsIgnoringCase, FoldsOnlyTheLettersAToZ) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // The punctuation pairs differ by 0x20 just as letter cases do ('[' is 0x5B, '{' is 0x7B), so
  // folding by that bit alone would wrongly call them equal. The same holds for 0xE9 and 0xC9.
  const Case cases[] = {
      {"kill", "KILL", true},   {"Kill", "kIlL", true},    {"", "", true},
      {"kil", "kill", false},   {"kill", "kil", false},    {"kill", "killall", false},
      {"a", "", false},         {"", "a", false},          {"num_0", "NUM_0", true},
      {"[", "{", false},        {"@", "`", false},         {"^", "~", false},
      {"\xe9", "\xc9", false},  {"\xe9", "\xe9", true},    {"f1 ", "F1", false},
      {"a\tb", "A\tB", true},   {"z", "Z", true},          {"a", "b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.a + "\" / \"" + c.b + "\"");
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal);
    // Swapped arguments must give the same answer, which matters where one text is a prefix of the
    // other.
    EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal);
  }
}

}  // namespace
