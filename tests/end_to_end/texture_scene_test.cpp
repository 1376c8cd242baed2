// A game that draws a scene of its own into a texture every frame, before its
// main scene and with its own BeginScene and EndScene (as reflections, mirrors
// and shadow maps are drawn): the overlay stays out of that texture, the back
// buffer shows what the same game shows without the texture scene but for
// the quad that holds the texture, and the chat box opens over as many frames.
// Both runs go once; each test reads one part of their results.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../standins/client/standin_client.h"
#include "../../standins/game/game_texture_scene.h"
#include "end_to_end_support.h"

namespace {
constexpr int Frames = 30;
// While the chat box opens (it grows until frame 23) and after.
constexpr int ShotFrames[] = {4, 10, 16, 29};
constexpr int ShotCount = sizeof ShotFrames / sizeof ShotFrames[0];
// A column through the chat box where no chat text reaches, and one through
// the sky beside it at the same heights.
constexpr int BoxColumn = 395, SkyColumn = 760;

struct GameRun {
  GameOutcome outcome;
  GameReport report;
  std::vector<SeenMessageBox> boxes;
  std::vector<Image> shots;
  std::vector<Image> textureShots;
  bool pictures = false;
};
GameRun plain, withTexture;
bool ran = false;

GameRun RunGameWith(const std::string& name, bool textureScene) {
  GameRun run;
  const std::string folder = MakeRunFolder(name);
  if (!OpenClient(ClientOptions())) return run;
  WriteScenario(ClientLinkBlock(), DemoScenario());
  GameLaunch launch;
  launch.program = BuildFolder() + "kez_game_a.exe";
  launch.workingDirectory = folder;
  launch.arguments = "--frames " + std::to_string(Frames) + " --report game_report.txt";
  if (textureScene) launch.arguments += " --texture-scene";
  for (int frame : ShotFrames) {
    const std::string f = std::to_string(frame);
    launch.arguments += " --shot " + f + " shot" + f + ".bmp";
    if (textureScene) launch.arguments += " --texture-shot " + f + " texture" + f + ".bmp";
  }
  run.outcome = RunGame(launch, {}, [&run](DWORD processId) {
    AnswerMessageBoxes(processId, &run.boxes);
  });
  CloseClient();
  run.report = ReadGameReport(folder + "game_report.txt");
  run.pictures = true;
  for (int frame : ShotFrames) {
    const std::string f = std::to_string(frame);
    Image shot, texture;
    run.pictures = ReadBitmap(folder + "shot" + f + ".bmp", &shot) && run.pictures;
    run.shots.push_back(shot);
    if (!textureScene) continue;
    run.pictures = ReadBitmap(folder + "texture" + f + ".bmp", &texture) && run.pictures;
    run.textureShots.push_back(texture);
  }
  return run;
}

bool Inside(const Area& area, int x, int y) {
  return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// The first row, from the top, where the box column shows what the sky column
// shows: the chat box's bottom edge.
int ChatBoxBottom(const Image& shot) {
  for (int y = 0; y < shot.height; ++y)
    if (shot.At(BoxColumn, y) == shot.At(SkyColumn, y)) return y;
  return shot.height;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
      return false;
  return true;
}

class TextureScene : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (ran) return;
    ran = true;
    plain = RunGameWith("texture_scene_off", false);
    withTexture = RunGameWith("texture_scene_on", true);
  }

  void SetUp() override {
    for (const GameRun* run : {&plain, &withTexture}) {
      ASSERT_TRUE(run->outcome.started) << "the stand-in game did not start";
      ASSERT_TRUE(run->outcome.finished) << "the game did not end in time";
      ASSERT_TRUE(run->pictures) << "a picture is missing";
    }
  }

  Area Quad() const {
    Area quad = {0, 0, 0, 0};
    const std::string v = withTexture.report.Get("textureQuad");
    if (sscanf(v.c_str(), "%d,%d,%d,%d", &quad.left, &quad.top, &quad.right, &quad.bottom) != 4)
      ADD_FAILURE() << "no quad reported: " << v;
    return quad;
  }
};

TEST_F(TextureScene, BothRunsEndWellAndTheGameKeepsItsStates) {
  for (const GameRun* run : {&plain, &withTexture}) {
    SCOPED_TRACE(run == &plain ? "without the texture scene" : "with the texture scene");
    for (const SeenMessageBox& box : run->boxes) ADD_FAILURE() << box.caption << ": " << box.text;
    EXPECT_EQ(run->outcome.exitCode, 3u);
    EXPECT_EQ(run->report.Get("framesRendered"), std::to_string(Frames));
    EXPECT_EQ(run->report.Get("statesHeld"), "1") << run->report.Get("stateMismatch");
  }
  EXPECT_EQ(withTexture.report.Get("textureScene"), "1") << "the texture could be made";
}

TEST_F(TextureScene, BackBufferShowsWhatTheGameShowsWithoutItButForTheQuad) {
  const Area quad = Quad();
  for (int i = 0; i < ShotCount; ++i) {
    SCOPED_TRACE("frame " + std::to_string(ShotFrames[i]));
    const Image& without = plain.shots[i];
    const Image& with = withTexture.shots[i];
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    // The picture itself: the overlay is there, the chat box and, once it is open, its lines.
    EXPECT_GT(ChatBoxBottom(with), 0) << "the chat box";
    if (i == ShotCount - 1) {
      EXPECT_GT(CountPixels(with, {15, 5, 405, 109}, IsYellowish), 40) << "chat lines";
    }
    int differing = 0, inQuad = 0;
    std::string first;
    for (int y = 0; y < with.height; ++y) {
      for (int x = 0; x < with.width; ++x) {
        if (with.At(x, y) == without.At(x, y)) continue;
        if (Inside(quad, x, y)) {
          ++inQuad;
        } else if (differing++ == 0) {
          char where[96];
          snprintf(where, sizeof where, "(%d, %d): %06X instead of %06X", x, y, with.At(x, y),
                   without.At(x, y));
          first = where;
        }
      }
    }
    EXPECT_EQ(differing, 0) << "pixels outside the quad differ, first " << first;
    EXPECT_GT(inQuad, (quad.right - quad.left) * (quad.bottom - quad.top) / 2)
        << "the quad shows the texture";
  }
}

TEST_F(TextureScene, TextureHoldsTheGamesOwnSceneAndNoOverlay) {
  for (int i = 0; i < ShotCount; ++i) {
    SCOPED_TRACE("frame " + std::to_string(ShotFrames[i]));
    const Image& texture = withTexture.textureShots[i];
    ASSERT_EQ(texture.width, static_cast<int>(TextureSceneSize));
    ASSERT_EQ(texture.height, static_cast<int>(TextureSceneSize));
    const Area all = {0, 0, texture.width, texture.height};
    const uint32_t clear = TextureSceneClear & 0xFFFFFF, square = TextureSceneSquare & 0xFFFFFF;
    const int clearPixels = CountPixels(texture, all, [clear](uint32_t c) { return Near(c, clear); });
    const int squarePixels =
        CountPixels(texture, all, [square](uint32_t c) { return Near(c, square); });
    EXPECT_GT(clearPixels, 0) << "the texture scene's clear";
    EXPECT_GT(squarePixels, 0) << "the texture scene's square";
    EXPECT_EQ(clearPixels + squarePixels, texture.width * texture.height)
        << "pixels of neither colour: the overlay drew into the texture";
  }
}

TEST_F(TextureScene, ChatBoxOpensOverTheSameNumberOfFrames) {
  int earlier = 0;
  for (int i = 0; i < ShotCount; ++i) {
    SCOPED_TRACE("frame " + std::to_string(ShotFrames[i]));
    const int without = ChatBoxBottom(plain.shots[i]);
    const int with = ChatBoxBottom(withTexture.shots[i]);
    EXPECT_EQ(with, without) << "the chat box's bottom edge";
    EXPECT_GT(without, earlier) << "the box is still opening at this frame, or open";
    earlier = without;
  }
}
}  // namespace
