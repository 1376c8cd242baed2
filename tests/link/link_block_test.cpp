/*
 * Checks how text fields are bounded and how the chat log prints and clears, on a fresh link block
 * in each test. The block must be constructed first: the functions under test are not handed it,
 * and Line reads the result through the global linkBlock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "guarded_block.h"
#include "link/chat_log.h"
#include "link/link_block.h"

namespace {

// Bounded by ChatLineSize, so a line that lost its NUL is not read into the next.
std::string Line(int k) {
  const char* line = linkBlock->chatLines[k];
  return std::string(line, BoundedLength(line, ChatLineSize));
}

// With no NUL the length is the field's 127 bytes, so the copy needs one more for its terminator.
// Prefix and typed text count as one run: 2 + 3 = 5 once typedText[3] is NUL.
TEST(LinkBlock, TextFieldWithoutNulIsBoundedByItsField) {
  GuardedLinkBlock block;
  std::memset(block->typedText, 'x', sizeof(block->typedText));  // runs to the block's last byte
  EXPECT_EQ(BoundedLength(block->typedText, sizeof(block->typedText)), 127u);
  char copy[sizeof(block->typedText) + 1];
  CopyField(copy, block->typedText, sizeof(block->typedText));
  EXPECT_EQ(std::strlen(copy), 127u);
  std::memset(block->typingPrefix, 'p', 2);
  EXPECT_EQ(TypingLineLength(), TypingLineCapacity);
  block->typedText[3] = '\0';
  EXPECT_EQ(TypingLineLength(), 5u);
}

TEST(ChatLog, NewestLineIsLineZeroAndElevenPrintsDropTheFirst) {
  GuardedLinkBlock block;
  for (int i = 1; i <= 11; ++i) PrintToChat(("message " + std::to_string(i)).c_str());
  EXPECT_EQ(Line(0), "message 11");
  EXPECT_EQ(Line(9), "message 2");
  for (int k = 0; k < ChatLineCount; ++k) EXPECT_NE(Line(k), "message 1");
}

TEST(ChatLog, EmptyTextStillMovesTheLogDown) {
  GuardedLinkBlock block;
  PrintToChat("first");
  PrintToChat("");
  EXPECT_EQ(Line(0), "");
  EXPECT_EQ(Line(1), "first");
}

// Used as a format, %s and %n would take arguments that were never passed.
TEST(ChatLog, PercentSignsAreCopiedAsTheyStand) {
  GuardedLinkBlock block;
  PrintToChat("100% %s %n");
  EXPECT_EQ(Line(0), "100% %s %n");
}

// 149 characters and the NUL fill a line.
TEST(ChatLog, LongTextsAreCutTo149AndNeverReachTheNextLine) {
  GuardedLinkBlock block;
  PrintToChat("older");
  const std::string exact(149, 'a');
  PrintToChat(exact.c_str());
  EXPECT_EQ(Line(0), exact);
  EXPECT_EQ(block->chatLines[0][149], '\0');
  const std::string tooLong(200, 'b');
  PrintToChat(tooLong.c_str());
  EXPECT_EQ(Line(0), std::string(149, 'b'));
  EXPECT_EQ(Line(1), exact);
  EXPECT_EQ(Line(2), "older");
}

TEST(ChatLog, FlagIsZeroAfterwardsWhateverItHeldBefore) {
  GuardedLinkBlock block;
  block->chatBusy = 7;
  PrintToChat("x");
  EXPECT_EQ(block->chatBusy, 0);
}

// Bytes 6175 to 7674 are ten lines of 150.
TEST(ChatLog, ClearZeroesEveryLineAndLeavesTheFlag) {
  GuardedLinkBlock block;
  std::memset(block->chatLines, 'z', sizeof(block->chatLines));
  block->chatBusy = 3;
  block->typingVisibleStart = 0x12345678;
  ClearChatLog();
  for (size_t i = 6175; i <= 7674; ++i) ASSERT_EQ(block.bytes()[i], 0) << i;
  EXPECT_EQ(block->chatBusy, 3);
  EXPECT_EQ(block->typingVisibleStart, 0x12345678u);
}

}  // namespace
