/*
 * Drives the bind command by running typed lines through ExecuteCommand, then looks at its effect
 * in the places where it shows: the rows of the bindings table, the global key slots those rows
 * point at, and the messages in the chat log. The fixture gives each test empty slots and the
 * default rows. The large table of cases does that again for every case, because its lines build
 * on one another only within a case. Messages are read back from the newest mark in the log, so
 * the mark has to be printed before the lines run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/bindings.h"
#include "console/command_interpreter.h"
#include "console_test_support.h"

namespace {

using console_test::ConsoleTest;
using console_test::PrintedSinceMark;
using console_test::SlotName;

// Key names as the key table spells them, whatever the case typed in the line, or "(empty)" for a
// slot that is null.
struct SlotState {
  const char* showScores;
  const char* showPlayers;
  const char* say;
  const char* showChat;
  const char* screenshot;
};

// Compares all five slots each time, so a case that binds one command also proves that the others
// were left alone.
void ExpectSlots(const SlotState& expected) {
  EXPECT_STREQ(SlotName(keyShowScores), expected.showScores);
  EXPECT_STREQ(SlotName(keyShowPlayers), expected.showPlayers);
  EXPECT_STREQ(SlotName(keySay), expected.say);
  EXPECT_STREQ(SlotName(keyShowChat), expected.showChat);
  EXPECT_STREQ(SlotName(keyScreenshot), expected.screenshot);
}

constexpr SlotState kNoneBound = {"(empty)", "(empty)", "(empty)", "(empty)", "(empty)"};

// `printed` holds the messages of all the lines together, oldest first, and `slots` the state
// after the last line. An empty `printed` demands silence.
struct BindCase {
  const char* label;
  std::vector<std::string> lines;  // all run with the same silent flag
  bool silent;
  std::vector<std::string> printed;
  SlotState slots;
};

class BindCommand : public ConsoleTest {};

TEST_F(BindCommand, DefaultRowsComeInTableOrderWithTheirSlots) {
  // Has to stop the test on a mismatch, since the loop below indexes five rows.
  ASSERT_EQ(bindings.size(), 5u);
  const struct {
    const char* command;
    // The address of the global pointer, not its value: equal addresses prove that binding this
    // command writes to that very slot.
    const KeyName** slot;
  } expected[] = {{"showscores", &keyShowScores},
                  {"showplayers", &keyShowPlayers},
                  {"say", &keySay},
                  {"showchat", &keyShowChat},
                  {"screenshot", &keyScreenshot}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].command);
    EXPECT_STREQ(bindings[i].command, expected[i].command);
    EXPECT_EQ(bindings[i].slot, expected[i].slot);
  }
  ExpectSlots(kNoneBound);
}

TEST_F(BindCommand, FindBindingFoldsCaseAndTakesTheFirstEqualRow) {
  // The new row goes behind the defaults, at index 5, and equals "say" at index 2 but for its
  // case. Comparing row addresses shows which of the two was found. "show" begins three commands
  // and still must not match, and a null name gives null.
  const KeyName* extraSlot = nullptr;
  AddBinding("SAY", &extraSlot);
  EXPECT_EQ(FindBinding("say"), &bindings[2]);
  EXPECT_EQ(FindBinding("ShowScores"), &bindings[0]);
  EXPECT_EQ(FindBinding("show"), nullptr);
  EXPECT_EQ(FindBinding("kill"), nullptr);
  EXPECT_EQ(FindBinding(nullptr), nullptr);
}

// Of the 26 letters the first 15, up to "o", are kept, while a name of exactly 15 characters stays
// whole. The pointer to the caller's slot is stored as given.
TEST_F(BindCommand, AddBindingKeepsAtMostFifteenCharacters) {
  const KeyName* slot = nullptr;
  AddBinding("abcdefghijklmnopqrstuvwxyz", &slot);
  AddBinding("exactly15chars_", &slot);
  EXPECT_STREQ(bindings[5].command, "abcdefghijklmno");
  EXPECT_STREQ(bindings[6].command, "exactly15chars_");
  EXPECT_EQ(bindings[5].slot, &slot);
}

TEST_F(BindCommand, LinesBindReportAndRefuseAsTyped) {
  const std::string key300(300, 'k');
  const std::string command300(300, 'c');
  // A message holds at most 127 characters. The key message opens with 35 and closes with 2, so
  // with three dots 127 - 35 - 2 - 3 = 87 characters of the key remain; the command message opens
  // with 26, which leaves 96.
  const std::string keyMessageStart = "bind: invalid or unrecognized key \"";
  const std::string commandMessageStart = "bind: unbindable command \"";
  const std::string close = "\".";
  // Where two commands share a key both stay bound, and the report names the row that comes first
  // in the table, not the one bound first. A bare "bind" is the one message that ignores the
  // silent flag: of the three silent lines in that case, only the two without arguments print.
  const std::vector<BindCase> cases = {
      {"report quotes the key as typed (upper)", {"bind F1"}, false,
       {"bind: \"F1\" is not bound."}, kNoneBound},
      {"report quotes the key as typed (lower)", {"bind f1"}, false,
       {"bind: \"f1\" is not bound."}, kNoneBound},
      {"binding prints nothing and folds the command's case",
       {"bind f1 ShowScores", "bind F1"}, false,
       {"bind: \"F1\" is bound to \"showscores\"."},
       {"F1", "(empty)", "(empty)", "(empty)", "(empty)"}},
      {"two commands on one key report the earlier row",
       {"bind f1 say", "bind f1 showscores", "bind nUm_5 screenshot", "bind f1", "bind NUM_5"},
       false,
       {"bind: \"f1\" is bound to \"showscores\".", "bind: \"NUM_5\" is bound to \"screenshot\"."},
       {"F1", "(empty)", "F1", "(empty)", "num_5"}},
      {"rebinding moves the command to the new key",
       {"bind f1 showscores", "bind f2 showscores", "bind f1", "bind f2"}, false,
       {"bind: \"f1\" is not bound.", "bind: \"f2\" is bound to \"showscores\"."},
       {"F2", "(empty)", "(empty)", "(empty)", "(empty)"}},
      {"delete and insert keys", {"bind delete say", "bind insert showchat"}, false, {},
       {"(empty)", "(empty)", "delete", "insert", "(empty)"}},
      {"tokens after the command are ignored", {"bind f1 say extra words"}, false, {},
       {"(empty)", "(empty)", "F1", "(empty)", "(empty)"}},
      {"runs of spaces between tokens", {"  bind    tab     showplayers  "}, false, {},
       {"(empty)", "tab", "(empty)", "(empty)", "(empty)"}},
      {"unbindable command quoted as typed", {"bind f1 say", "bind f1 Kill"}, false,
       {"bind: unbindable command \"Kill\"."}, {"(empty)", "(empty)", "F1", "(empty)", "(empty)"}},
      {"unbindable command while silent", {"bind f1 kill"}, true, {}, kNoneBound},
      {"invalid key quoted as typed", {"bind f2 say", "bind Arrow_Left say"}, false,
       {"bind: invalid or unrecognized key \"Arrow_Left\"."},
       {"(empty)", "(empty)", "F2", "(empty)", "(empty)"}},
      {"invalid key while silent", {"bind arrow_left say", "bind zz"}, true, {}, kNoneBound},
      {"report while silent prints nothing", {"bind f1 say", "bind f1", "bind f2"}, true, {},
       {"(empty)", "(empty)", "F1", "(empty)", "(empty)"}},
      {"bind alone prints even when silent", {"bind", "bind f1 kill", "bind   "}, true,
       {"bind: insufficient parameters.", "bind: insufficient parameters."}, kNoneBound},
      {"a key of 300 characters is shortened in its message", {"bind " + key300 + " say"}, false,
       {keyMessageStart + key300.substr(0, 127 - keyMessageStart.size() - close.size() - 3) +
        "..." + close},
       kNoneBound},
      {"a command of 300 characters is shortened in its message", {"bind f1 " + command300},
       false,
       {commandMessageStart +
        command300.substr(0, 127 - commandMessageStart.size() - close.size() - 3) + "..." + close},
       kNoneBound},
  };
  for (const BindCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The fixture resets the console once per test, so each case has to start afresh. The reset
    // leaves the chat log alone; the new mark is what hides the messages of earlier cases.
    console_test::ResetConsole();
    PrintToChat(console_test::kLogMark);
    // A bind line is handled here and so gives false, whether it binds, reports or is refused.
    for (const std::string& line : c.lines) EXPECT_FALSE(ExecuteCommand(line.c_str(), c.silent));
    const std::vector<std::string> printed = PrintedSinceMark();
    EXPECT_EQ(printed, c.printed);
    for (const std::string& message : printed) EXPECT_LE(message.size(), 127u);
    ExpectSlots(c.slots);
  }
}

TEST_F(BindCommand, SlotsHoldTheTableRowsTheWindowProcedureReads) {
  ExecuteCommand("bind F12 showscores", true);
  ExecuteCommand("bind mouse4 showplayers", true);
  ExecuteCommand("bind enter say", true);
  ASSERT_NE(keyShowScores, nullptr);
  // The slot points into the key table itself, not at a copy, so readers can take the code
  // straight from it. The codes are Windows virtual-key codes: 0x7B is F12, 0x05 the first extra
  // mouse button and 0x0D Enter.
  EXPECT_EQ(keyShowScores, &keyNames[47]);
  EXPECT_EQ(keyShowScores->code, 0x7Bu);
  EXPECT_EQ(keyShowPlayers->code, 0x05u);
  EXPECT_EQ(keySay->code, 0x0Du);
}

}  // namespace
