// Each way the attach can fail, with the real message box in the game process:
// the library does not load, nothing after the failing step happened, and the
// game's own Direct3D still works.
#include <gtest/gtest.h>

#include "../../standins/client/standin_client.h"
#include "end_to_end_support.h"

namespace {
struct FailureCase {
  const char* name;
  const char* game;
  bool clientWindow;
  bool titleOffByOne;
  bool mapping;
  const char* text;
  const char* caption;
};

// Text and caption are compared exactly, so the spelling "intitializing" and the capital E in the
// last caption are part of what is expected.
const FailureCase failureCases[] = {
    {"NoDirect3DImport", "kez_game_noimport.exe", true, false, true,
     "Error initializing KEZ dll!", "Fatal error!"},
    // Neither window nor mapping: only the window's message is shown.
    {"NoClientWindowNorMapping", "kez_game_a.exe", false, false, false,
     "Error intitializing KEZ<->DLL construct!", "Fatal error!"},
    {"ClientTitleWithOneMoreCharacter", "kez_game_a.exe", true, true, true,
     "Error intitializing KEZ<->DLL construct!", "Fatal error!"},
    {"NoMapping", "kez_game_a.exe", true, false, false, "Error initializing memory!",
     "Fatal error!"},
    {"UnknownBuild", "kez_game_unknown.exe", true, false, true,
     "Failure detecting version of GTA3.  Aborting...", "Fatal Error!"},
};

const char configBefore[] = "bind t say\r\nbind f1 showscores\r\n";
constexpr int FailureFrames = 2;

class AttachFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AttachFailure, ShowsItsMessageAndLeavesTheGameUntouched) {
  const FailureCase& c = GetParam();
  const std::string folder = MakeRunFolder(c.name);
  ASSERT_TRUE(WriteWholeFile(folder + "config.cfg", configBefore));

  ClientOptions options;
  options.createWindow = c.clientWindow;
  options.createMapping = c.mapping;
  // One extra character must count as no window at all: this row expects the same message as the
  // row without one.
  if (c.titleOffByOne) options.windowTitle += "/";
  ASSERT_TRUE(OpenClient(options));
  WriteScenario(ClientLinkBlock(), DemoScenario());

  GameLaunch launch;
  launch.program = BuildFolder() + c.game;
  launch.arguments = "--frames " + std::to_string(FailureFrames) + " --report game_report.txt";
  launch.workingDirectory = folder;
  std::vector<SeenMessageBox> seen;
  GameOutcome outcome =
      RunGame(launch, {}, [&seen](DWORD processId) { AnswerMessageBoxes(processId, &seen); });
  // Closed ahead of the assertions, which return from the test on failure and would leave the
  // client open.
  CloseClient();

  ASSERT_TRUE(outcome.started) << launch.program;
  ASSERT_TRUE(outcome.finished) << "the game did not end in time";
  EXPECT_EQ(outcome.exitCode, 3u) << "the game ends normally after its frames";

  ASSERT_EQ(seen.size(), 1u) << "exactly one message box";
  EXPECT_EQ(seen[0].text, c.text);
  EXPECT_EQ(seen[0].caption, c.caption);

  GameReport report = ReadGameReport(folder + "game_report.txt");
  EXPECT_EQ(report.Get("libraryLoaded"), "0");
  EXPECT_EQ(report.Get("libraryMapped"), "0") << "a failed attach leaves the library unpinned";
  EXPECT_EQ(report.Get("routinePatched"), "0") << "the host routine is not patched";
  EXPECT_EQ(report.Get("routineAfterLoad"), report.Get("routineBeforeLoad"));
  // The host routine still runs once a frame: 2 frames, 2 calls.
  EXPECT_EQ(report.Get("routineCalls"), std::to_string(FailureFrames));
  EXPECT_EQ(report.Get("direct3DCreate8"), "1") << "the game's own Direct3DCreate8 works";
  EXPECT_EQ(report.Get("createDevice"), "0x00000000");
  EXPECT_EQ(report.Get("windowTitle"), "GTA3 stand-in") << "no interception took place";
  EXPECT_EQ(report.Get("windowProcAfterDevice"), "own");
  EXPECT_EQ(report.Get("framesRendered"), std::to_string(FailureFrames));

  std::string configAfter;
  ASSERT_TRUE(ReadWholeFile(folder + "config.cfg", &configAfter));
  EXPECT_EQ(configAfter, configBefore) << "a failed attach never writes config.cfg";
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, AttachFailure, ::testing::ValuesIn(failureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           // GoogleTest takes only letters, digits and underscores here, and each
                           // name once; it also names the row's run folder.
                           return std::string(info.param.name);
                         });
}  // namespace
