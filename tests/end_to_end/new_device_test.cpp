// The product in a game that lets its device go and makes another on the same
// window, as it does when the player picks another resolution: fullscreen,
// then fullscreen again, then windowed, then fullscreen. Every new device is
// made, the overlay's message sits in the middle of each device's picture,
// and each of the game's last Releases lets its device go at once.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "../../standins/client/standin_client.h"
#include "end_to_end_support.h"

namespace {
struct Device {
  int firstFrame;
  const char* mode;  // as --new-device-at takes it; the first device's is --fullscreen's
};
constexpr Device kDevices[] = {{0, "fullscreen"}, {6, "fullscreen"}, {12, "windowed"}, {18, "fullscreen"}};
constexpr int kFramesADevice = 6;
constexpr int kFrames = 24;

struct Run {
  GameOutcome outcome;
  GameReport report;
  std::vector<SeenMessageBox> boxes;
  Image shots[std::size(kDevices)];
  bool pictures = false;
};
Run run;
bool ran = false;

class NewDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (ran) return;
    ran = true;
    const std::string folder = MakeRunFolder("new_device");
    if (!OpenClient(ClientOptions())) return;
    Scenario scenario = DemoScenario();
    scenario.message = CyanMessage("Another resolution");
    WriteScenario(ClientLinkBlock(), scenario);
    GameLaunch launch;
    launch.program = BuildFolder() + "kez_game_a.exe";
    launch.workingDirectory = folder;
    launch.arguments = "--frames " + std::to_string(kFrames) + " --fullscreen --report game_report.txt";
    for (size_t i = 0; i < std::size(kDevices); ++i) {
      if (i > 0) launch.arguments += " --new-device-at " + std::to_string(kDevices[i].firstFrame) + " " + kDevices[i].mode;
      launch.arguments += " --shot " + std::to_string(kDevices[i].firstFrame + kFramesADevice - 1) +
                          " device" + std::to_string(i) + ".bmp";
    }
    run.outcome = RunGame(launch, KeyScript(), [](DWORD processId) {
      AnswerMessageBoxes(processId, &run.boxes);
    });
    CloseClient();
    run.report = ReadGameReport(folder + "game_report.txt");
    run.pictures = true;
    for (size_t i = 0; i < std::size(kDevices); ++i)
      run.pictures = ReadBitmap(folder + "device" + std::to_string(i) + ".bmp", &run.shots[i]) && run.pictures;
  }

  void SetUp() override {
    ASSERT_TRUE(run.outcome.started) << "the stand-in game did not start";
    ASSERT_TRUE(run.outcome.finished) << "the game did not end in time: a CreateDevice that never returned";
    for (const SeenMessageBox& box : run.boxes) ADD_FAILURE() << box.caption << ": " << box.text;
  }
};

TEST_F(NewDevice, EveryDeviceIsMadeAndGoesWithTheGamesLastRelease) {
  EXPECT_EQ(run.report.Get("createDevice"), "0x00000000");
  EXPECT_EQ(run.report.Get("framesRendered"), std::to_string(kFrames));
  std::vector<std::string> made, released;
  for (auto [it, end] = run.report.values.equal_range("newDevice"); it != end; ++it) made.push_back(it->second);
  for (auto [it, end] = run.report.values.equal_range("deviceReleased"); it != end; ++it)
    released.push_back(it->second);
  std::vector<std::string> expectMade, expectReleased;
  for (size_t i = 1; i < std::size(kDevices); ++i) {
    expectMade.push_back(std::to_string(kDevices[i].firstFrame) + " 0x00000000");
    expectReleased.push_back(std::to_string(kDevices[i].firstFrame) + " 0");
  }
  expectReleased.push_back(std::to_string(kFrames) + " 0");  // the last device, as the game ends
  EXPECT_EQ(made, expectMade);
  EXPECT_EQ(released, expectReleased) << "each of the game's last Releases returns 0: nothing of the library's holds it";
  for (auto [it, end] = run.report.values.equal_range("windowTitleAfterNewDevice"); it != end; ++it)
    EXPECT_EQ(it->second, "GTA3:KEZ");
}

TEST_F(NewDevice, EachDevicesPictureHoldsTheMessageInItsMiddle) {
  ASSERT_TRUE(run.pictures);
  for (size_t i = 0; i < std::size(kDevices); ++i) {
    SCOPED_TRACE(std::string("device ") + std::to_string(i + 1) + ", " + kDevices[i].mode);
    const Image& shot = run.shots[i];
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);
    EXPECT_GT(CountPixels(shot, AroundPoint(400, 300, 120, 20), IsCyan), 100);
    EXPECT_EQ(CountPixels(shot, {0, 400, 800, 600}, IsCyan), 0) << "nothing cyan below the message";
  }
}
}  // namespace
