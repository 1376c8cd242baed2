// The benchmark's steady changes: which frames the stand-in game changes,
// and the chat lines it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../../standins/game/game_steady.h"
#include "kez/link_block.h"

namespace {
// Above zero, so that frames before the start can be tested too.
constexpr int kFrom = 25;

TEST(SteadyChanges, KeyEveryFourthFrameAndChatLineEverySixtiethNeverTogether) {
  struct Case {
    int frame;
    int change;
  };
  // Counting keys from 0, the first SteadyTypedGrowth of them type a character, as many again
  // delete one, and then typing resumes. The cases take the first and last key of each run, where
  // an error of one would show.
  const Case cases[] = {
      {0, SteadyNothing},
      {kFrom - 1, SteadyNothing},
      {kFrom, SteadyCharacter},
      {kFrom + 1, SteadyNothing},
      {kFrom + 3, SteadyNothing},
      {kFrom + 4, SteadyCharacter},
      {kFrom + SteadyChatLineFrame, SteadyChatLine},
      {kFrom + SteadyChatLineFrame + SteadyChatLineEvery, SteadyChatLine},
      {kFrom + SteadyKeyEvery * (SteadyTypedGrowth - 1), SteadyCharacter},
      {kFrom + SteadyKeyEvery * SteadyTypedGrowth, SteadyBackspace},
      {kFrom + SteadyKeyEvery * (2 * SteadyTypedGrowth - 1), SteadyBackspace},
      {kFrom + SteadyKeyEvery * 2 * SteadyTypedGrowth, SteadyCharacter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    EXPECT_EQ(SteadyChangeAt(c.frame, kFrom), c.change);
  }
  // Over 1,000 frames: 250 keys, 17 chat lines, each frame one change at most,
  // and the typed text grows and shrinks by at most SteadyTypedGrowth.
  int keys = 0, lines = 0, typed = 0, most = 0, least = 0;
  // Starts at the first scripted frame; a key on every fourth of 1,000 frames gives the 250
  // expected below.
  for (int frame = kFrom; frame < kFrom + 1000; ++frame) {
    const int change = SteadyChangeAt(frame, kFrom);
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_TRUE(change == SteadyNothing || change == SteadyCharacter ||
                change == SteadyBackspace || change == SteadyChatLine);
    keys += change == SteadyCharacter || change == SteadyBackspace;
    lines += change == SteadyChatLine;
    // Follows the length of the typed text. Since it starts at 0, a lowest value of 0 shows that
    // no backspace ever meets an empty text.
    typed += change == SteadyCharacter ? 1 : change == SteadyBackspace ? -1 : 0;
    most = std::max(most, typed);
    least = std::min(least, typed);
  }
  EXPECT_EQ(keys, 250);
  EXPECT_EQ(lines, 17);
  EXPECT_EQ(most, SteadyTypedGrowth);
  EXPECT_EQ(least, 0);
  // A start of -1 switches the changes off, although frame 32 lies after it.
  EXPECT_EQ(SteadyChangeAt(kFrom + 7, -1), SteadyNothing) << "no script";
}

TEST(SteadyChanges, EachChatLineIsNewAndFitsItsField) {
  for (int line = 0; line < 20; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    const std::string text = SteadyChatLineText(line);
    // Strictly shorter, so at least one byte of the field stays free.
    EXPECT_LT(text.size(), static_cast<size_t>(KEZ_CHAT_LINE_SIZE));
    EXPECT_NE(text, SteadyChatLineText(line + 1));
    // The speaker's number rises with the line, which is what makes neighbouring lines differ.
    EXPECT_NE(text.find("Runner_" + std::to_string(SteadyFirstSpeaker + line) + ": "),
              std::string::npos);
  }
}
}  // namespace
