// The client loads kez.dll into the game as a real client does: the game is
// started suspended, a thread the client creates in it runs LoadLibraryA, and
// the game resumes once that thread has returned. The library then attaches
// before the game's first instruction, and the game is told --no-dll. The
// session must go as when the game loads the library itself: the routine
// patched (and found patched when the game first looks), the overlay drawn, a
// typed line sent, the bindings written back and the window's own procedure
// given back at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../standins/client/standin_client.h"
#include "end_to_end_support.h"

namespace {
constexpr int ShotFrame = 26;  // the chat box has grown fully by frame 23
constexpr int Frames = 28;

const char configBefore[] = "bind T say\r\n";
const char configAfter[] = "bind t say\r\n";  // as the key-name table spells it

TEST(ClientLoad, LibraryLoadedIntoTheSuspendedGameAttachesBeforeTheGameRuns) {
  const std::string folder = MakeRunFolder("client_load");
  ASSERT_TRUE(WriteWholeFile(folder + "config.cfg", configBefore));
  ASSERT_TRUE(OpenClient(ClientOptions()));
  // All ten chat lines, numbered, so that the picture shows which of them fit.
  Scenario scenario = DemoScenario();
  scenario.chatLines.clear();
  for (int k = 0; k < KEZ_CHAT_LINE_COUNT; ++k)
    scenario.chatLines.push_back("chat line " + std::to_string(k));
  WriteScenario(ClientLinkBlock(), scenario);

  GameLaunch launch;
  launch.program = BuildFolder() + "kez_game_a.exe";
  launch.workingDirectory = folder;
  launch.libraryToLoad = BuildFolder() + "kez.dll";
  launch.arguments = "--no-dll --frames " + std::to_string(Frames) + " --shot " +
                     std::to_string(ShotFrame) + " client_load.bmp --report game_report.txt";
  KeyScript script;
  AddKeyPress(script, 2, 'T', 't');
  AddCharacters(script, 2, "hello there");
  AddKeyPress(script, 2, VK_RETURN, '\r');
  std::vector<SeenMessageBox> boxes;
  GameOutcome outcome =
      RunGame(launch, script, [&boxes](DWORD processId) { AnswerMessageBoxes(processId, &boxes); });
  const std::vector<TypedLine> typed = TypedLines();
  CloseClient();
  ASSERT_TRUE(outcome.started) << launch.program;
  ASSERT_TRUE(outcome.finished) << "the game did not end in time";
  for (const SeenMessageBox& box : boxes) ADD_FAILURE() << box.caption << ": " << box.text;
  EXPECT_TRUE(outcome.loadThreadReturned);
  EXPECT_TRUE(outcome.libraryLoaded) << "the remote LoadLibraryA returned no module";
  EXPECT_EQ(outcome.exitCode, 3u) << "the game ends normally after its frames";

  const GameReport report = ReadGameReport(folder + "game_report.txt");
  EXPECT_FALSE(report.Has("layout")) << report.Get("layout");
  struct Line {
    const char* name;
    std::string value;
  };
  const Line lines[] = {
      {"libraryLoaded", ""},  // the game did not load it itself
      {"routinePatched", "1"},
      {"routineCalls", "0"},  // patched before the game's first call
      {"windowTitle", "GTA3:KEZ"},
      {"windowProcAfterDevice", "other"},
      {"framesRendered", std::to_string(Frames)},
      {"windowProcAtExit", "own"},  // the detach ran before the probe's
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.name);
    EXPECT_EQ(report.Get(line.name), line.value);
  }
  // The game's first look at its routine, before its own code could load anything.
  EXPECT_EQ(report.Get("routineBeforeLoad").substr(0, 8), "C2040090");

  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].lParam, 14);
  EXPECT_EQ(typed[0].line, "> hello there");

  std::string config;
  ASSERT_TRUE(ReadWholeFile(folder + "config.cfg", &config));
  EXPECT_EQ(config, configAfter) << "bindings written back by the detach";

  Image shot;
  ASSERT_TRUE(ReadBitmap(folder + "client_load.bmp", &shot));
  int x = -1, y = -1;
  ASSERT_EQ(sscanf(report.Get("tagAnchor1").c_str(), "%d,%d", &x, &y), 2);
  EXPECT_GE(CountPixels(shot, AroundPoint(x, y, 60, 30), IsGreenBar), 4) << "Alice's name tag";
  EXPECT_GT(CountPixels(shot, {15, 5, 405, 109}, IsYellowish), 40) << "chat lines";
}
}  // namespace
