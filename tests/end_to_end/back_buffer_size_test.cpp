// A game set to 640 x 480 on the 800 x 600 screen, in a window of that size,
// that changes its resolution to 512 x 384 through Reset halfway, as a game's
// video menu does, with the player typing a long chat line after the change.
// The overlay is laid out in the back buffer before and after: the message in
// its middle, the chat box a share of its width and a sixth of its height, the
// typing line scrolled at its width, the name tags on the players; and a
// screenshot taken right after the change holds that picture. The game runs
// once; each test reads one part of its pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../../standins/client/standin_client.h"
#include "end_to_end_support.h"

namespace {
constexpr int ResetFrame = 20;
constexpr int ScreenshotFrame = 21;
constexpr int TypingFrame = 22;
constexpr int ShotBefore = 19;  // the chat box has grown fully by frame 18
constexpr int ShotAfter = 29;
constexpr int Frames = 30;
constexpr uint32_t SkyColour = 0x203858;
// A column through the chat box that no chat text reaches, at both sizes.
constexpr int BoxColumn = 250;

struct Size {
  int width, height;
};
constexpr Size Before = {640, 480}, After = {512, 384};

struct Run {
  GameOutcome outcome;
  GameReport report;
  std::vector<SeenMessageBox> boxes;
  Image before, after;
  bool pictures = false;
  Image screenshot;
  bool screenshotRead = false;
  std::string newestChatLines[3];
};
Run run;
bool ran = false;

struct Point {
  int x = -1, y = -1;
};
Point Reported(const std::string& name) {
  Point p;
  if (sscanf(run.report.Get(name).c_str(), "%d,%d", &p.x, &p.y) != 2) p = Point();
  return p;
}

// The middle of the cyan pixels' bounding box, searched in the whole picture.
bool CyanMiddle(const Image& image, double* x, double* y) {
  int left = image.width, right = -1, top = image.height, bottom = -1;
  for (int py = 0; py < image.height; ++py)
    for (int px = 0; px < image.width; ++px) {
      if (!IsCyan(image.At(px, py))) continue;
      left = std::min(left, px);
      right = std::max(right, px);
      top = std::min(top, py);
      bottom = std::max(bottom, py);
    }
  if (right < 0) return false;
  *x = (left + right) / 2.0;
  *y = (top + bottom) / 2.0;
  return true;
}

// The chat box's geometry at a back buffer width, as the overlay computes it.
double ChatBoxWidth(int width) { return width * 0.4761905; }
double ChatTextX(int width) { return width * 0.2631579 - ChatBoxWidth(width) / 2; }

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// The library's screenshots: 32-bit bottom-up bitmaps, pixels after the headers.
bool ReadScreenshot(const std::string& path, Image* image) {
  std::string b;
  if (!ReadWholeFile(path, &b) || b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const int width = static_cast<int>(Le32(b, 18)), height = static_cast<int>(Le32(b, 22));
  if (b[28] != 32 || width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (Le32(b, 10) + rowBytes * height != b.size()) return false;
  image->width = width;
  image->height = height;
  image->pixels.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image->pixels[static_cast<size_t>(y) * width + x] =
          Le32(b, Le32(b, 10) + rowBytes * (height - 1 - y) + 4 * static_cast<size_t>(x)) & 0xFFFFFF;
  return true;
}

class BackBufferSize : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (ran) return;
    ran = true;
    const std::string folder = MakeRunFolder("back_buffer_size");
    WriteWholeFile(folder + "config.cfg", "bind t say\r\n");
    if (!OpenClient(ClientOptions())) return;
    Scenario scenario = DemoScenario();
    scenario.message = CyanMessage("Round two starts in ten seconds");
    WriteScenario(ClientLinkBlock(), scenario);
    KeyScript script;
    AddKeyPress(script, ScreenshotFrame, 'T', 't');
    AddCharacters(script, ScreenshotFrame, "/screenshot after_reset.bmp");
    AddKeyPress(script, ScreenshotFrame, VK_RETURN, '\r');
    AddKeyPress(script, TypingFrame, 'T', 't');  // "say": opens the chat line
    AddCharacters(script, TypingFrame,
                  "a line much longer than the chat box is wide at this size, and longer still");
    GameLaunch launch;
    launch.program = BuildFolder() + "kez_game_a.exe";
    launch.workingDirectory = folder;
    launch.arguments = "--frames " + std::to_string(Frames) + " --back-buffer 640x480" +
                       " --reset-at " + std::to_string(ResetFrame) + " --reset-size 512x384" +
                       " --shot " + std::to_string(ShotBefore) + " before.bmp" +
                       " --shot " + std::to_string(ShotAfter) + " after.bmp" +
                       " --report game_report.txt";
    run.outcome = RunGame(launch, script, [](DWORD processId) {
      AnswerMessageBoxes(processId, &run.boxes);
    });
    for (int k = 0; k < 3; ++k) {
      const char* line = ClientLinkBlock()->chatLines[k];
      run.newestChatLines[k].assign(line, strnlen(line, KEZ_CHAT_LINE_SIZE));
    }
    CloseClient();
    run.screenshotRead = ReadScreenshot(folder + "after_reset.bmp", &run.screenshot);
    run.report = ReadGameReport(folder + "game_report.txt");
    run.pictures = ReadBitmap(folder + "before.bmp", &run.before) &&
                   ReadBitmap(folder + "after.bmp", &run.after);
  }

  void SetUp() override {
    ASSERT_TRUE(run.outcome.started) << "the stand-in game did not start";
    ASSERT_TRUE(run.outcome.finished) << "the game did not end in time";
    for (const SeenMessageBox& box : run.boxes) ADD_FAILURE() << box.caption << ": " << box.text;
    ASSERT_EQ(run.report.Get("resetResult"), "0x00000000");
    ASSERT_TRUE(run.pictures);
    ASSERT_EQ(run.before.width, Before.width);
    ASSERT_EQ(run.before.height, Before.height);
    ASSERT_EQ(run.after.width, After.width);
    ASSERT_EQ(run.after.height, After.height);
  }
};

TEST_F(BackBufferSize, MessageSitsInTheBackBuffersMiddleBeforeAndAfterTheReset) {
  const struct {
    const char* label;
    const Image* shot;
    Size size;
  } cases[] = {{"640 x 480", &run.before, Before}, {"512 x 384 after the Reset", &run.after, After}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    double x = 0, y = 0;
    ASSERT_TRUE(CyanMiddle(*c.shot, &x, &y)) << "no message text";
    EXPECT_NEAR(x, c.size.width / 2.0, 4.0);
    EXPECT_NEAR(y, c.size.height / 2.0, 4.0);
  }
}

TEST_F(BackBufferSize, ChatBoxTakesItsShareOfTheWidthAndASixthOfTheHeight) {
  const struct {
    const char* label;
    const Image* shot;
    Size size;
    double bottom;  // the box spans y from 0 to its height + 10
  } cases[] = {{"640 x 480: grown to 81.02", &run.before, Before, 81.02 + 10},
               {"512 x 384: cut to 64 by the Reset", &run.after, After, 64 + 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The box's right edge on its top row, where the sky shows beside it.
    int right = -1;
    for (int x = 0; x < c.shot->width; ++x)
      if (c.shot->At(x, 1) != SkyColour) right = x;
    EXPECT_NEAR(right, c.size.width * 0.2631579 + ChatBoxWidth(c.size.width) / 2 + 10, 2.0);
    // Its bottom edge: the first row below it that is not darkened.
    int y = 0;
    auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 60; };
    while (y < c.shot->height && dark(c.shot->At(BoxColumn, y))) ++y;
    EXPECT_NEAR(y, c.bottom, 1.5);
  }
}

TEST_F(BackBufferSize, TypingLineScrollsAtTheNewWidth) {
  // The typed text ends just inside the chat box's width at 512 pixels: it
  // scrolled there, not at the width of the picture before the Reset.
  const double limit = ChatTextX(After.width) + ChatBoxWidth(After.width);
  const int top = 64 + 15, bottom = 64 + 35;
  int right = -1;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < After.width; ++x)
      if (IsWhite(run.after.At(x, y), 230)) right = std::max(right, x);
  ASSERT_GE(right, 0) << "no typed text";
  EXPECT_LE(right, limit + 2);
  EXPECT_GE(right, limit - 25) << "scrolled only once the text reached the box's width";
}

TEST_F(BackBufferSize, NameTagsStayOnThePlayersAfterTheReset) {
  const struct {
    const char* label;
    const Image* shot;
    const char* anchor;
  } cases[] = {{"640 x 480", &run.before, "tagAnchor1"},
               {"512 x 384 after the Reset", &run.after, "resetTagAnchor1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Point alice = Reported(c.anchor);
    ASSERT_GE(alice.x, 0) << "Alice in view";
    EXPECT_GE(CountPixels(*c.shot, AroundPoint(alice.x, alice.y, 40, 20), IsGreenBar), 4)
        << "Alice's green bar at her anchor, " << alice.x << "," << alice.y;
  }
}
}  // namespace

namespace {
TEST_F(BackBufferSize, ScreenshotAfterTheResetHoldsThePictureWithTheOverlay) {
  EXPECT_EQ(run.newestChatLines[0], "screenshot saved.");
  ASSERT_TRUE(run.screenshotRead) << "a 32-bit bitmap";
  // The next frame's back buffer, or the screen's copy where the driver's
  // front buffer shows the game.
  const bool backBuffer = run.screenshot.width == After.width && run.screenshot.height == After.height;
  const bool screen = run.screenshot.width == GetSystemMetrics(SM_CXSCREEN) &&
                      run.screenshot.height == GetSystemMetrics(SM_CYSCREEN);
  EXPECT_TRUE(backBuffer || screen) << run.screenshot.width << " x " << run.screenshot.height;
  const Area whole = {0, 0, run.screenshot.width, run.screenshot.height};
  EXPECT_GE(CountPixels(run.screenshot, whole, [](uint32_t c) { return c == SkyColour; }), 20000)
      << "the game's sky";
  EXPECT_GE(CountPixels(run.screenshot, whole, IsCyan), 20) << "the message over it";
}
}  // namespace
