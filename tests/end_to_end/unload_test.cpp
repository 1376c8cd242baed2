// The game frees kez.dll while it keeps running. Once attached, the library
// has pinned itself in the process, so the redirected entries and the window
// procedure keep leading into loaded code: the game goes on drawing frames
// with the overlay, and the library's detach runs at process end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../standins/client/standin_client.h"
#include "end_to_end_support.h"

namespace {
constexpr int UnloadFrame = 2;
constexpr int ShotFrame = 6;
constexpr int Frames = 8;

const char configBefore[] = "bind f1 showscores\r\n";
const char configAfter[] = "bind F1 showscores\r\n";  // as the key-name table spells it

TEST(Unload, FreeLibraryWhileTheGameRunsLeavesTheOverlayDrawing) {
  const std::string folder = MakeRunFolder("unload");
  ASSERT_TRUE(WriteWholeFile(folder + "config.cfg", configBefore));
  ASSERT_TRUE(OpenClient(ClientOptions()));
  WriteScenario(ClientLinkBlock(), DemoScenario());

  GameLaunch launch;
  launch.program = BuildFolder() + "kez_game_a.exe";
  launch.workingDirectory = folder;
  launch.arguments = "--frames " + std::to_string(Frames) + " --unload-at " +
                     std::to_string(UnloadFrame) + " --shot " + std::to_string(ShotFrame) +
                     " after_unload.bmp --report game_report.txt";
  std::vector<SeenMessageBox> boxes;
  GameOutcome outcome =
      RunGame(launch, {}, [&boxes](DWORD processId) { AnswerMessageBoxes(processId, &boxes); });
  CloseClient();
  ASSERT_TRUE(outcome.started) << launch.program;
  ASSERT_TRUE(outcome.finished) << "the game did not end in time";
  for (const SeenMessageBox& box : boxes) ADD_FAILURE() << box.caption << ": " << box.text;

  const GameReport report = ReadGameReport(folder + "game_report.txt");
  struct Line {
    const char* name;
    std::string value;
  };
  const Line lines[] = {
      {"libraryLoaded", "1"},
      {"libraryFreed", "1"},
      {"libraryMappedAfterUnload", "1"},
      {"windowProcAfterUnload", "other"},  // still subclassed: no detach yet
      {"framesRendered", std::to_string(Frames)},
      {"windowProcAtExit", "own"},  // the detach ran at process end
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.name);
    EXPECT_EQ(report.Get(line.name), line.value);
  }
  EXPECT_EQ(outcome.exitCode, 3u) << "the game ends normally after its frames";

  std::string config;
  ASSERT_TRUE(ReadWholeFile(folder + "config.cfg", &config));
  EXPECT_EQ(config, configAfter) << "bindings written back by the detach";

  Image shot;
  ASSERT_TRUE(ReadBitmap(folder + "after_unload.bmp", &shot));
  int x = -1, y = -1;
  ASSERT_EQ(sscanf(report.Get("tagAnchor1").c_str(), "%d,%d", &x, &y), 2);
  EXPECT_GE(CountPixels(shot, AroundPoint(x, y, 60, 30), IsGreenBar), 4)
      << "Alice's name tag drawn after the unload";
}
}  // namespace
