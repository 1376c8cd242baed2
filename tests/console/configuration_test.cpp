/*
 * Tests how key bindings are read from the configuration file and written back. LoadConfiguration
 * runs each line of the file as a silent command, so its effect is checked in the key slots, the
 * chat log and the chat line's mode. SaveConfiguration writes one bind line for each bound command
 * by way of a temporary file, and a failed save must leave the old file as it was;
 * writeConfigurationBytes is replaced to make writes fail. The file names are used relative to the
 * current directory, so each test works inside its own scratch folder. A quit line would end the
 * test program itself, so that test runs it in a child process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/command_interpreter.h"
#include "console/configuration.h"
#include "console_test_support.h"

namespace {

using namespace std::string_literals;
using console_test::ConsoleTest;
using console_test::FileExists;
using console_test::PrintedSinceMark;
using console_test::ReadFileBytes;
using console_test::ScratchDirectory;
using console_test::SlotName;
using console_test::WriteFileBytes;

class Configuration : public ConsoleTest {
 protected:
  // Built before each test body, it makes a new empty folder the current directory; its destructor
  // restores the old one and deletes the files.
  ScratchDirectory folder;
};

// Key names as SlotName gives them, "(empty)" for an unbound slot. Only the three commands the
// files below try to bind are compared.
struct LoadCase {
  const char* label;
  std::string file;
  std::vector<std::string> printed;
  const char* showScores;
  const char* say;
  const char* showChat;
};

// `width` characters: "bind", spaces, then " <key> <command>" at the very end,
// so the binding happens only if the whole width was read.
std::string PaddedBind(size_t width, const std::string& tail) {
  // `width` must be at least 4 + tail.size(), or the unsigned subtraction wraps round. For a width
  // of 127 and the 7 characters of " f1 say" it puts 116 spaces between.
  return "bind" + std::string(width - 4 - tail.size(), ' ') + tail;
}

TEST_F(Configuration, FileLinesRunSilentlyWhateverTheirShape) {
  const std::string line127 = PaddedBind(127, " f1 say");
  // Cut to 127 characters this ends in "sa", which is no bindable command, so the line binds
  // nothing and, being silent, prints nothing.
  const std::string line128 = PaddedBind(128, " f1 say");
  ASSERT_EQ(line127.size(), 127u);
  // The first 127 characters bind F1; what follows on that line would bind F2
  // if it were run as a line of its own.
  std::string line500 = "bind f1 showscores" + std::string(127 - 18, ' ') + "bind f2 say";
  line500 += std::string(500 - line500.size(), 'x');
  // A CR is dropped before an LF or at the end of the file; anywhere else it stays in its token. A
  // NUL ends the command, but the rest of its line is still skipped up to the LF, so F1 stays
  // unbound there while F3 is bound. Those files need the s suffix, as a string built from a plain
  // literal would stop at the first NUL.
  const std::vector<LoadCase> cases = {
      {"LF line ends", "bind f1 showscores\nbind f2 say\n", {}, "F1", "F2", "(empty)"},
      {"CR LF line ends", "bind f1 showscores\r\nbind f2 say\r\n", {}, "F1", "F2", "(empty)"},
      {"no line end after the last line", "bind f1 showscores\r\nbind f2 say", {}, "F1", "F2",
       "(empty)"},
      {"CR before the end of the file", "bind f2 say\r", {}, "(empty)", "F2", "(empty)"},
      {"lone CR stays inside the line", "bind f2\rsay\n", {}, "(empty)", "(empty)", "(empty)"},
      {"empty file", "", {}, "(empty)", "(empty)", "(empty)"},
      {"blank lines in the middle", "bind f1 showscores\n\n\r\n   \nbind f2 say\n", {}, "F1", "F2",
       "(empty)"},
      {"line of 127 characters runs whole", line127 + "\nbind f3 showchat\n", {}, "(empty)", "F1",
       "F3"},
      {"line of 128 characters loses its last one", line128 + "\r\nbind f3 showchat\r\n", {},
       "(empty)", "(empty)", "F3"},
      {"line of 500 characters: the rest of it is dropped", line500 + "\nbind f3 showchat\n", {},
       "F1", "(empty)", "F3"},
      {"binary bytes, Ctrl-Z included, do not end the file",
       "\x1a\xff\x80 junk\x01\nbind f2 say\n", {}, "(empty)", "F2", "(empty)"},
      {"a NUL ends the command of its line",
       "bind f2 say\0bind f1 showscores\nbind f3 showchat\n"s, {}, "(empty)", "F2",
       "F3"},
      {"a line that is only a NUL", "\0\nbind f2 say\n"s, {}, "(empty)", "F2",
       "(empty)"},
      {"only a bare bind prints",
       "bind\nbind zz say\nbind f1 kill\nbind f1\nfoo\nscreenshot\nscreenshot x.bmp\nkill\nme hi\n",
       {"bind: insufficient parameters."}, "(empty)", "(empty)", "(empty)"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.label);
    console_test::ResetConsole();
    PrintToChat(console_test::kLogMark);
    // Replaces the file of the case before, which the console reset does not touch.
    WriteFileBytes(ConfigFileName, c.file);
    LoadConfiguration();
    EXPECT_EQ(PrintedSinceMark(), c.printed);
    EXPECT_STREQ(SlotName(keyShowScores), c.showScores);
    EXPECT_STREQ(SlotName(keySay), c.say);
    EXPECT_STREQ(SlotName(keyShowChat), c.showChat);
    // Catches a lone CR taken for a line end: "bind f2\rsay" would then run "say" and set the mode
    // to 2.
    EXPECT_EQ(chatInputMode, 0);
  }
}

TEST_F(Configuration, MissingFileChangesNothing) {
  // Makes sure that the folder starts without the file, so the last check can show that loading
  // did not create one.
  ASSERT_FALSE(FileExists(ConfigFileName));
  LoadConfiguration();
  EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{});
  EXPECT_EQ(keyShowScores, nullptr);
  EXPECT_EQ(keySay, nullptr);
  EXPECT_FALSE(FileExists(ConfigFileName));
}

TEST_F(Configuration, SayLineOpensTheChatLineAndClearLineEmptiesTheLog) {
  for (int i = 0; i < ChatLineCount; ++i) PrintToChat("before the file");
  WriteFileBytes(ConfigFileName, "say\r\nclear\r\n");
  LoadConfiguration();
  // The clear line wipes the mark as well, so the log is read line by line instead of through
  // PrintedSinceMark.
  for (int k = 0; k < ChatLineCount; ++k) EXPECT_EQ(console_test::ChatLine(k), "") << k;
  EXPECT_EQ(chatInputMode, 2);
}

TEST_F(Configuration, HundredThousandLinesAreAllRun) {
  std::string file;
  file.reserve(2'000'000);
  // Odd lines bind "a" and even ones "b", so the last, 99,999, leaves "a" in the slot; stopping
  // one line early would leave "b". The bare bind at 50,000 prints the one message expected, and
  // the line added after the loop has no line end, so it also covers the end of the file.
  for (int i = 0; i < 100'000; ++i) {
    if (i == 50'000) {
      file += "bind\n";
    } else {
      file += (i % 2 ? "bind a showscores\r\n" : "bind b showscores\n");
    }
  }
  file += "bind z showchat";
  WriteFileBytes(ConfigFileName, file);
  LoadConfiguration();
  EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{"bind: insufficient parameters."});
  EXPECT_STREQ(SlotName(keyShowScores), "a");  // line 99,999
  EXPECT_STREQ(SlotName(keyShowChat), "z");
}

TEST_F(Configuration, SaveWritesBindLinesInTableOrderWithTableSpelling) {
  // The file binds home, F1 and num_4 in that order; the save follows the table instead:
  // showscores, showchat, screenshot. Lines that bind nothing are not kept, since the save writes
  // from the slots and not from the old text.
  WriteFileBytes(ConfigFileName,
                 "bind home screenshot\nbind f1 ShowScores\nkill\nbind NUM_4 showchat\nsay\n"
                 "old text that must not survive the save, longer than what replaces it\n");
  LoadConfiguration();
  SaveConfiguration();
  EXPECT_EQ(ReadFileBytes(ConfigFileName),
            "bind F1 showscores\r\nbind num_4 showchat\r\nbind home screenshot\r\n");
  EXPECT_FALSE(FileExists(ConfigTemporaryFileName));

  // F1 now serves two commands, and the save writes a line for each of them.
  ExecuteCommand("bind f1 showplayers", false);
  ExecuteCommand("bind MOUSE1 say", false);
  SaveConfiguration();
  EXPECT_EQ(ReadFileBytes(ConfigFileName),
            "bind F1 showscores\r\nbind F1 showplayers\r\nbind mouse1 say\r\n"
            "bind num_4 showchat\r\nbind home screenshot\r\n");
}

TEST_F(Configuration, SaveWithNoKeyBoundLeavesAnEmptyFile) {
  bool exists = false;
  SaveConfiguration();
  // ReadFileBytes returns an empty string for a missing file too; `exists` tells the two apart.
  EXPECT_EQ(ReadFileBytes(ConfigFileName, &exists), "");
  EXPECT_TRUE(exists);
  // This file is never loaded, so no key is bound and the save has to replace its line with
  // nothing.
  WriteFileBytes(ConfigFileName, "bind f1 say\r\n");
  SaveConfiguration();
  EXPECT_EQ(ReadFileBytes(ConfigFileName, &exists), "");
  EXPECT_TRUE(exists);
}

TEST_F(Configuration, SavedFileReadsBackToTheSameBindings) {
  ExecuteCommand("bind f5 showscores", false);
  ExecuteCommand("bind arrow_u showplayers", false);
  ExecuteCommand("bind num_div say", false);
  ExecuteCommand("bind rctrl showchat", false);
  ExecuteCommand("bind 0 screenshot", false);
  // These point at rows of the key table, which the reset leaves alone; it only empties the slots.
  // Equal pointers afterwards mean that loading found the same keys.
  const KeyName* before[] = {keyShowScores, keyShowPlayers, keySay, keyShowChat, keyScreenshot};
  SaveConfiguration();
  console_test::ResetConsole();
  LoadConfiguration();
  const KeyName* after[] = {keyShowScores, keyShowPlayers, keySay, keyShowChat, keyScreenshot};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], before[i]) << bindings[i].command;
}

int writesAllowed = 0;
// Takes the place of the real write. The count is tested before it drops: with 1 allowed, the
// first call writes and the second returns false. A short write counts as a failure too.
bool FailAfterAllowedWrites(HANDLE file, const char* bytes, DWORD size) {
  if (writesAllowed-- <= 0) return false;
  DWORD written = 0;
  return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

TEST_F(Configuration, FailedSaveLeavesTheOldFileWhole) {
  const std::string old = "bind F9 showscores\r\nbind F10 say\r\n";
  // Three bound keys make three lines to write, so 0, 1 and 2 allowed writes fail at the first,
  // second and third.
  ExecuteCommand("bind f1 showscores", false);
  ExecuteCommand("bind f2 say", false);
  ExecuteCommand("bind f3 screenshot", false);

  struct Case {
    const char* label;
    int writesAllowed;
  };
  const Case cases[] = {{"first line fails", 0}, {"second line fails", 1}, {"last line fails", 2}};
  const ConfigurationWriteSeam real = writeConfigurationBytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Written anew for each case, so damage done in one cannot show up in the next.
    WriteFileBytes(ConfigFileName, old);
    writesAllowed = c.writesAllowed;
    writeConfigurationBytes = FailAfterAllowedWrites;
    SaveConfiguration();
    // Restored before the checks, because the saves after the loop need the real write.
    writeConfigurationBytes = real;
    EXPECT_EQ(ReadFileBytes(ConfigFileName), old);
    EXPECT_FALSE(FileExists(ConfigTemporaryFileName));
  }

  // A folder where the new file would be written: it cannot even be opened.
  ASSERT_TRUE(CreateDirectoryA(ConfigTemporaryFileName, nullptr));
  SaveConfiguration();
  EXPECT_EQ(ReadFileBytes(ConfigFileName), old);
  RemoveDirectoryA(ConfigTemporaryFileName);

  // With the obstacle gone the same bindings are saved in full, so the failed attempts lost
  // nothing held in memory.
  SaveConfiguration();
  EXPECT_EQ(ReadFileBytes(ConfigFileName),
            "bind F1 showscores\r\nbind F2 say\r\nbind F3 screenshot\r\n");
}

// Run only as a child of QuitLineEndsTheProcessDuringLoad, in the folder it names.
constexpr char kChildFolderVariable[] = "KEZ_CONSOLE_CHILD_FOLDER";
// Differs from the 0 of a proper quit and from the 99 given to a child that hangs, so the exit
// code tells how the child ended.
constexpr UINT kSurvivedQuit = 7;
constexpr char kChildLoadingMark[] = "child-loading.txt";

// The DISABLED_ prefix keeps this out of normal runs, and without the variable it skips itself. It
// does not use the Configuration fixture, whose scratch folder would take it away from the
// parent's file, so it sets up the link block and console on its own.
TEST(ConfigurationChild, DISABLED_RunsConfigurationThatQuits) {
  char folderName[MAX_PATH];
  if (!GetEnvironmentVariableA(kChildFolderVariable, folderName, sizeof(folderName))) {
    GTEST_SKIP() << "only run by QuitLineEndsTheProcessDuringLoad";
  }
  GuardedLinkBlock block;
  console_test::ResetConsole();
  SetCurrentDirectoryA(folderName);
  // Proves to the parent that this child got as far as loading: exit code 0
  // alone is also what a skipped or filtered-out run returns.
  WriteFileBytes(kChildLoadingMark, "loading");
  LoadConfiguration();
  // Reached only if loading came back, which means that the quit line did not end the process.
  ExitProcess(kSurvivedQuit);
}

TEST_F(Configuration, QuitLineEndsTheProcessDuringLoad) {
  WriteFileBytes(ConfigFileName, "bind f1 say\r\nquit\r\nbind f2 say\r\n");
  char program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
  // The program path is quoted because it may contain spaces. The text is a std::string because
  // CreateProcessA takes a writable command line.
  std::string commandLine = std::string("\"") + program +
                            "\" --gtest_filter=ConfigurationChild.DISABLED_RunsConfigurationThatQuits"
                            " --gtest_also_run_disabled_tests";
  // The child inherits the environment as it stands when it is created, so the variable is set
  // just before and removed right after, ahead of the ASSERT that could leave the test.
  SetEnvironmentVariableA(kChildFolderVariable, folder.path().c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child = {};
  const BOOL started = CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                      nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableA(kChildFolderVariable, nullptr);
  ASSERT_TRUE(started) << "CreateProcess failed: " << GetLastError();
  // A safety net for a child that hangs, not a measure of speed.
  const DWORD waited = WaitForSingleObject(child.hProcess, 120'000);
  // A child that hangs is ended here so that it does not outlive the test.
  if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 99);
  // A value no path here returns, so a failed query cannot pass for exit code 0.
  DWORD exitCode = 12345;
  GetExitCodeProcess(child.hProcess, &exitCode);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  // Comes after the handles are closed, since a failed ASSERT leaves the function at once.
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the child did not end";
  EXPECT_EQ(ReadFileBytes(folder.path() + "\\" + kChildLoadingMark), "loading")
      << "the child never reached the configuration";
  EXPECT_EQ(exitCode, 0u) << (exitCode == kSurvivedQuit ? "the child ran past the quit line"
                                                          : "the child failed otherwise");
}

}  // namespace
