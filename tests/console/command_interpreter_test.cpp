/*
 * Runs single lines through ExecuteCommand and checks what comes out: the result, which is true
 * for a command to be forwarded and false for one handled or refused here, the messages in the
 * chat log, and the chat line's mode. Commands with a wider effect have tests of their own: clear,
 * which must wipe the whole log, and exit and quit, whose process end is replaced through
 * exitHostProcess so that the test can go on. A further test proves that parsing does not write to
 * the caller's text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/command_interpreter.h"
#include "console_test_support.h"

namespace {

using console_test::ChatLine;
using console_test::ConsoleTest;
using console_test::PrintedSinceMark;

// Follows the name as typed, up to its first space. Its 33 characters leave 127 - 33 = 94 for the
// name.
constexpr char kUnknown[] = ": unknown or unsupported command.";

// `forward` is the expected return value. The two modes show whether the line changed
// chatInputMode or left it as it was.
struct CommandCase {
  const char* label;
  std::string line;
  bool silent;
  int modeBefore;  // chatInputMode when the line runs
  bool forward;
  std::vector<std::string> printed;
  int modeAfter;
};

class CommandInterpreter : public ConsoleTest {};

TEST_F(CommandInterpreter, LinesGiveTheirResultMessagesAndChatLineMode) {
  const std::string name94(94, 'n');
  const std::string name95(95, 'n');
  const std::string name300(300, 'q');
  // sizeof counts the terminating NUL, hence the - 1: 127 - 33 - 3 = 91. A name of 94 makes
  // exactly 127 characters and stays whole; one of 95 would make 128, so 91 characters and three
  // dots replace it.
  const size_t kept = 127 - (sizeof(kUnknown) - 1) - 3;
  // Only spaces separate tokens; a tab belongs to the name, so "bind\tf1 say" is refused as
  // "bind\tf1". "say" moves the mode from 0 to 2 but leaves 1 and 2 alone, and the silent flag
  // does not stop it. The two screenshot failures differ in their text: the one for a generated
  // name ends in a full stop, the one for a given name does not.
  const std::vector<CommandCase> cases = {
      {"forward command", "kill", false, 0, true, {}, 0},
      {"forward in capitals", "KILL", false, 0, true, {}, 0},
      {"forward in mixed case", "Kill", false, 0, true, {}, 0},
      {"spaces around the name", "   kill   ", false, 0, true, {}, 0},
      {"forward with arguments", "me waves at everyone", false, 0, true, {}, 0},
      {"msg", "msg 3 hello there", false, 0, true, {}, 0},
      {"slap", "SLAP 2", false, 0, true, {}, 0},
      {"motd", "motd", false, 0, true, {}, 0},
      {"showbw", "ShowBW", false, 0, true, {}, 0},
      {"forward while silent", "kill", true, 0, true, {}, 0},
      {"forward leaves the typing mode", "me", false, 1, true, {}, 1},
      {"prefix is no abbreviation", "kil", false, 0, false, {"kil" + std::string(kUnknown)}, 0},
      {"longer name is not a prefix match", "killall", false, 0, false,
       {"killall" + std::string(kUnknown)}, 0},
      {"unknown name quoted as typed", "  KilLAll now", false, 0, false,
       {"KilLAll" + std::string(kUnknown)}, 0},
      {"unknown name while silent", "killall", true, 0, false, {}, 0},
      {"percent in an unknown name", "%s%n", false, 0, false, {"%s%n" + std::string(kUnknown)}, 0},
      {"empty line", "", false, 0, false, {}, 0},
      {"spaces only", "     ", false, 0, false, {}, 0},
      {"tab is part of the name", "\tkill", false, 0, false, {"\tkill" + std::string(kUnknown)}, 0},
      {"tab-joined bind is one name", "bind\tf1 say", false, 0, false,
       {"bind\tf1" + std::string(kUnknown)}, 0},
      {"say opens the chat line", "say hello", false, 0, false, {}, 2},
      {"say in capitals", "SAY", false, 0, false, {}, 2},
      {"say while typing", "say", false, 1, false, {}, 1},
      {"say while opening", "say", false, 2, false, {}, 2},
      {"say from a silent line", "say", true, 0, false, {}, 2},
      {"screenshot without a device, named", "screenshot x.bmp", false, 0, false,
       {"screenshot failed"}, 0},
      {"screenshot without a device, generated", "screenshot", false, 0, false,
       {"screenshot failed."}, 0},
      {"screenshot without a device, silent", "Screenshot", true, 0, false, {}, 0},
      {"bind alone", "bind", false, 0, false, {"bind: insufficient parameters."}, 0},
      {"bind alone while silent", "  BIND  ", true, 0, false, {"bind: insufficient parameters."}, 0},
      {"name of 94 characters fits whole", name94, false, 0, false, {name94 + kUnknown}, 0},
      {"name of 95 characters is shortened", name95, false, 0, false,
       {name95.substr(0, kept) + "..." + kUnknown}, 0},
      {"name of 300 characters is shortened", name300 + " arg", false, 0, false,
       {name300.substr(0, kept) + "..." + kUnknown}, 0},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Also sets capturedDevice to null, the condition the screenshot cases depend on.
    console_test::ResetConsole();
    PrintToChat(console_test::kLogMark);
    // Has to follow the reset, which puts the mode back to 0.
    chatInputMode = c.modeBefore;
    EXPECT_EQ(ExecuteCommand(c.line.c_str(), c.silent), c.forward);
    EXPECT_EQ(PrintedSinceMark(), c.printed);
    for (const std::string& message : PrintedSinceMark()) EXPECT_LE(message.size(), 127u);
    EXPECT_EQ(chatInputMode, c.modeAfter);
  }
}

TEST_F(CommandInterpreter, CallersLineIsLeftUnchanged) {
  const char original[] = "  bind f1 say  extra ";
  char line[sizeof(original)];
  // The copy and the comparison cover the terminating NUL and the uneven spaces, so a parser that
  // cut tokens in place would be caught. The check of keySay proves that the line was really
  // parsed.
  std::memcpy(line, original, sizeof(original));
  ExecuteCommand(line, false);
  EXPECT_EQ(std::memcmp(line, original, sizeof(original)), 0);
  EXPECT_EQ(keySay, FindKeyName("f1"));
}

TEST_F(CommandInterpreter, ClearEmptiesEveryChatLine) {
  // Fills every line, so clearing only the newest ones would fail. This pushes the mark out of the
  // log, which is why the lines are read directly here.
  for (int i = 0; i < ChatLineCount; ++i) PrintToChat("a line that fills the log");
  for (const char* line : {"clear", " CLEAR extra"}) {
    SCOPED_TRACE(line);
    // Gives the second command something to clear, since the first has already emptied the log.
    PrintToChat("again");
    EXPECT_FALSE(ExecuteCommand(line, false));
    for (int k = 0; k < ChatLineCount; ++k) EXPECT_EQ(ChatLine(k), "") << "line " << k;
    // Reading a line as text would miss leftovers behind its first NUL, so the raw bytes are
    // checked too. ASSERT stops at the first bad byte instead of reporting each one.
    const auto* bytes = reinterpret_cast<const unsigned char*>(linkBlock->chatLines);
    for (size_t i = 0; i < sizeof(linkBlock->chatLines); ++i) ASSERT_EQ(bytes[i], 0) << i;
  }
}

std::vector<UINT> exitCodes;
// Returns, unlike the real process end, so ExecuteCommand also returns and its result can be
// checked.
void RecordExit(UINT code) { exitCodes.push_back(code); }

TEST_F(CommandInterpreter, ExitAndQuitEndTheProcessWithCodeZero) {
  // Put back in the last line of the test. The checks between are all EXPECT, which carry on after
  // a failure; an ASSERT could leave the test early with the recorder still installed.
  const ExitProcessSeam real = exitHostProcess;
  exitHostProcess = RecordExit;
  struct Case {
    const char* line;
    bool silent;
  };
  const Case cases[] = {{"exit", false}, {"quit", false}, {"EXIT now", false},
                        {"  Quit  ", true}, {"exit", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Emptied for each case, so the comparison with {0} demands exactly one exit, with code 0.
    exitCodes.clear();
    EXPECT_FALSE(ExecuteCommand(c.line, c.silent));
    EXPECT_EQ(exitCodes, std::vector<UINT>{0});
    EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{});
  }
  exitCodes.clear();
  // A longer and a shorter name than the real commands: neither may end the process.
  ExecuteCommand("exits", true);
  ExecuteCommand("qui", true);
  EXPECT_TRUE(exitCodes.empty());
  exitHostProcess = real;
}

}  // namespace
