// One whole session of the stand-in game with kez.dll attached, played by the
// stand-in client: bindings from config.cfg, typed lines and commands, the
// hotkeys, a device Reset, three pictures of the overlay, and "exit" typed at
// the end. The session runs once; each test reads one part of its results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "../../standins/client/standin_client.h"
#include "end_to_end_support.h"

namespace {
constexpr int ResetFrame = 12;
constexpr int ShotWithTyping = 27;  // the chat box has grown fully by frame 23
constexpr int ShotWithPlayerList = 29;
constexpr int ShotAfterHotkeys = 31;
constexpr int ExitFrame = 33;
constexpr int SessionFrames = 40;  // never reached: "exit" ends the game first

const char configBefore[] =
    "bind t say\r\n"
    "bind f1 showscores\r\n"
    "bind F2 showplayers\r\n"
    "kill\r\n";
// Every bound key in binding-table order, key names as the table spells them.
const char configAfter[] =
    "bind F1 showscores\r\n"
    "bind F2 showplayers\r\n"
    "bind t say\r\n"
    "bind F3 showchat\r\n";

constexpr uint32_t SkyColour = 0x203858, GroundColour = 0x585858, ProbeColour = 0xFF00FF;

void TypeLine(KeyScript& script, int frame, const char* text, bool submit) {
  AddKeyPress(script, frame, 'T', 't');  // "say": opens the chat line; its 't' is swallowed
  AddCharacters(script, frame, text);
  if (submit) AddKeyPress(script, frame, VK_RETURN, '\r');
}

KeyScript SessionScript() {
  KeyScript s;
  TypeLine(s, 2, "hello there", true);
  TypeLine(s, 3, "/bind F3 showchat", true);
  TypeLine(s, 4, "/kill", true);
  TypeLine(s, 5, "/screenshot e2e_screenshot.bmp", true);
  TypeLine(s, 6, "typing now", false);
  AddKeyDown(s, ShotWithPlayerList - 1, VK_F1);
  AddKeyUp(s, ShotAfterHotkeys - 1, VK_F1);
  AddKeyPress(s, ShotAfterHotkeys - 1, VK_F2, 0);  // name tags off
  AddKeyPress(s, ShotAfterHotkeys - 1, VK_F3, 0);  // chat box hidden
  AddKeyPress(s, ExitFrame - 1, VK_RETURN, '\r');  // sends "typing now"
  TypeLine(s, ExitFrame, "/exit", true);
  return s;
}

struct SessionResults {
  bool ran = false;
  std::string folder;
  GameOutcome outcome;
  GameReport report;
  std::vector<TypedLine> typed;
  std::string config;
  Image typing, playerList, afterHotkeys;
  bool pictures = false;
  std::vector<SeenMessageBox> boxes;
  std::string blockBefore, blockAfter;  // the link block as the client left it, and at the end
};
SessionResults session;

struct Point {
  int x = -1, y = -1;
};
Point Anchor(int row) {
  Point p;
  std::string v = session.report.Get("tagAnchor" + std::to_string(row));
  if (sscanf(v.c_str(), "%d,%d", &p.x, &p.y) != 2) p = Point();
  return p;
}

class GameSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (session.ran) return;
    session.ran = true;
    session.folder = MakeRunFolder("session");
    WriteWholeFile(session.folder + "config.cfg", configBefore);
    ClientOptions options;
    options.typedLogPath = session.folder + "typed_lines.txt";
    if (!OpenClient(options)) return;
    LinkBlock* block = ClientLinkBlock();
    WriteScenario(block, DemoScenario());
    // Values a stray write of the library would change: the two flags that hold
    // their section only at 1 at 2, and a pattern in the unused bytes.
    block->playerListBusy = 2;
    block->tagsBusy = 2;
    for (size_t i = 0; i < KEZ_UNUSED_SIZE; ++i) block->unused[i] = static_cast<uint8_t>(0xA5 ^ i);
    session.blockBefore.assign(reinterpret_cast<const char*>(block), KEZ_LINK_BLOCK_SIZE);
    GameLaunch launch;
    launch.program = BuildFolder() + "kez_game_b.exe";
    launch.workingDirectory = session.folder;
    launch.arguments = "--frames " + std::to_string(SessionFrames) + " --reset-at " +
                       std::to_string(ResetFrame) + " --report game_report.txt" +
                       " --shot " + std::to_string(ShotWithTyping) + " typing.bmp" +
                       " --shot " + std::to_string(ShotWithPlayerList) + " player_list.bmp" +
                       " --shot " + std::to_string(ShotAfterHotkeys) + " after_hotkeys.bmp" +
                       " --count-detach-calls";
    // A box the library shows would hold the game until the timeout: answer it
    // and let the checks below report it.
    session.outcome = RunGame(launch, SessionScript(), [](DWORD processId) {
      AnswerMessageBoxes(processId, &session.boxes);
    });
    session.typed = TypedLines();
    session.blockAfter.assign(reinterpret_cast<const char*>(ClientLinkBlock()), KEZ_LINK_BLOCK_SIZE);
    CloseClient();
    session.report = ReadGameReport(session.folder + "game_report.txt");
    ReadWholeFile(session.folder + "config.cfg", &session.config);
    session.pictures = ReadBitmap(session.folder + "typing.bmp", &session.typing) &&
                       ReadBitmap(session.folder + "player_list.bmp", &session.playerList) &&
                       ReadBitmap(session.folder + "after_hotkeys.bmp", &session.afterHotkeys);
  }

  void SetUp() override {
    ASSERT_TRUE(session.outcome.started) << "the stand-in game did not start";
    ASSERT_TRUE(session.outcome.finished) << "the session did not end in time";
  }
};

TEST_F(GameSession, LibraryAttachesAndPatchesTheHostRoutine) {
  for (const SeenMessageBox& box : session.boxes) ADD_FAILURE() << box.caption << ": " << box.text;
  EXPECT_EQ(session.report.Get("libraryLoaded"), "1");
  EXPECT_EQ(session.report.Get("routinePatched"), "1");
  EXPECT_EQ(session.report.Get("routineAfterLoad").substr(0, 8), "C2040090");
  EXPECT_EQ(session.report.Get("createDevice"), "0x00000000");
}

TEST_F(GameSession, PatchedRoutineIsNeverCountedAgain) {
  // The game calls the routine every frame; patched, it returns before counting.
  EXPECT_FALSE(session.report.Has("layout"));
  EXPECT_NE(session.report.Get("routineBeforeLoad").substr(0, 4), "C204");
  ASSERT_TRUE(session.report.Has("routineCalls")) << "reported with every picture";
  EXPECT_EQ(session.report.Get("routineCalls"), "0");
}

TEST_F(GameSession, HostWindowIsTitledGta3KezAndGetsTheLibrarysProcedure) {
  EXPECT_EQ(session.report.Get("windowTitle"), "GTA3:KEZ");
  EXPECT_EQ(session.report.Get("windowProcAfterDevice"), "other");
}

TEST_F(GameSession, ChatLinesAndForwardedCommandsReachTheClientWithTheirLength) {
  struct Expected {
    LPARAM lParam;
    const char* line;
  };
  const Expected expected[] = {{14, "> hello there"}, {8, "> /kill"}, {13, "> typing now"}};
  ASSERT_EQ(session.typed.size(), sizeof expected / sizeof expected[0])
      << "local commands (bind, screenshot, exit) are not sent";
  for (size_t i = 0; i < session.typed.size(); ++i) {
    SCOPED_TRACE(expected[i].line);
    EXPECT_EQ(session.typed[i].lParam, expected[i].lParam);
    EXPECT_EQ(session.typed[i].line, expected[i].line);
  }
}

TEST_F(GameSession, LibraryNeverWritesTheBytesTheClientOwns) {
  ASSERT_EQ(session.blockBefore.size(), size_t{KEZ_LINK_BLOCK_SIZE});
  ASSERT_EQ(session.blockAfter.size(), size_t{KEZ_LINK_BLOCK_SIZE});
  struct Field {
    const char* name;
    size_t offset, size;
  };
  const Field clients[] = {
      {"playerListBusy", offsetof(LinkBlock, playerListBusy), 4},
      {"playerListText", offsetof(LinkBlock, playerListText), KEZ_PLAYER_LIST_TEXT_SIZE},
      {"messageBusy", offsetof(LinkBlock, messageBusy), 4},
      {"messageText (no re-flow asked)", offsetof(LinkBlock, messageText), KEZ_MESSAGE_TEXT_SIZE},
      {"tagsBusy", offsetof(LinkBlock, tagsBusy), 4},
      {"tagRecords", offsetof(LinkBlock, tagRecords), sizeof(TagRecord) * KEZ_TAG_RECORD_COUNT},
      {"unused", offsetof(LinkBlock, unused), KEZ_UNUSED_SIZE},
      {"typingPrefix", offsetof(LinkBlock, typingPrefix), KEZ_TYPING_PREFIX_SIZE},
  };
  for (const Field& f : clients) {
    SCOPED_TRACE(f.name);
    long firstChanged = -1;
    for (size_t i = f.offset; i < f.offset + f.size && firstChanged < 0; ++i)
      if (session.blockAfter[i] != session.blockBefore[i]) firstChanged = static_cast<long>(i - f.offset);
    EXPECT_EQ(firstChanged, -1) << "the field's first byte that changed";
  }
  // The block read at the end is the one the library wrote into.
  const size_t visibleStart = offsetof(LinkBlock, typingVisibleStart);
  EXPECT_NE(session.blockAfter.substr(visibleStart, 4), session.blockBefore.substr(visibleStart, 4));
}

TEST_F(GameSession, ClientAndLibraryLinesShareTheChatLogNewestFirst) {
  ASSERT_EQ(session.blockAfter.size(), size_t{KEZ_LINK_BLOCK_SIZE});
  // The client writes back the chat lines it was sent, never the commands; the
  // library writes its own replies ("screenshot saved.") and nothing it sent.
  const char* const expected[KEZ_CHAT_LINE_COUNT] = {
      "Me: typing now", "screenshot saved.", "Me: hello there", "Bob: nice shot!",
      "Alice: hello everyone", "* Carol has joined the game", "", "", "", ""};
  for (int k = 0; k < KEZ_CHAT_LINE_COUNT; ++k) {
    SCOPED_TRACE(k);
    const char* line = session.blockAfter.data() + offsetof(LinkBlock, chatLines) + KEZ_CHAT_LINE_SIZE * k;
    EXPECT_EQ(std::string(line, strnlen(line, KEZ_CHAT_LINE_SIZE)), expected[k]);
  }
}

TEST_F(GameSession, ExitTypedInTheChatLineEndsTheGameWithCodeZero) {
  EXPECT_EQ(session.outcome.exitCode, 0u);
  EXPECT_FALSE(session.report.Has("framesRendered")) << "the game did not reach its own end";
}

TEST_F(GameSession, ConfigurationIsAppliedAndBindingsWrittenBackAtExit) {
  // Applied: "t" opened the chat line (the typed lines arrived) and f1 showed the
  // player list; written back with the typed binding, without the "kill" line.
  EXPECT_EQ(session.config, configAfter);
}

TEST_F(GameSession, DetachGivesTheWindowItsOwnProcedureBack) {
  EXPECT_EQ(session.report.Get("windowProcAtExit"), "own");
}

// The process is ending: Direct3D may be torn down already, and the library
// leaves its device objects to the system instead of calling into it.
TEST_F(GameSession, DetachAtExitCallsNothingOfTheDevice) {
  const std::string before = session.report.Get("deviceCallsBeforeLibraryDetach");
  ASSERT_NE(before, "") << "no count before the library's detach";
  EXPECT_NE(before, "0") << "the game's calls were counted";
  EXPECT_EQ(session.report.Get("deviceCallsAfterLibraryDetach"), before);
}

TEST_F(GameSession, ScreenshotCommandWritesABitmap) {
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(session.folder + "e2e_screenshot.bmp", &bytes));
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
}

TEST_F(GameSession, GamesOwnRenderingAndDeviceStateAreUnchanged) {
  EXPECT_FALSE(session.report.Has("stateMismatch")) << session.report.Get("stateMismatch");
  ASSERT_TRUE(session.pictures);
  struct Probe {
    const char* label;
    int x, y;
    uint32_t colour;
  };
  const Probe probes[] = {{"probe square", 765, 565, ProbeColour},
                          {"sky beside the chat box", 760, 30, SkyColour},
                          {"ground at the right", 760, 470, GroundColour}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.label);
    char actual[16];
    snprintf(actual, sizeof actual, "%06X", session.typing.At(p.x, p.y));
    char wanted[16];
    snprintf(wanted, sizeof wanted, "%06X", p.colour);
    EXPECT_STREQ(actual, wanted);
  }
}

TEST_F(GameSession, ResetInTheMiddleKeepsTheOverlayDrawing) {
  EXPECT_EQ(session.report.Get("resetResult"), "0x00000000");
  ASSERT_TRUE(session.pictures);
  EXPECT_GT(CountPixels(session.typing, {15, 5, 405, 109}, IsYellowish), 40)
      << "chat lines drawn after the reset";
}

TEST_F(GameSession, OverlayItemsAppearAtTheirPlacesAndColours) {
  ASSERT_TRUE(session.pictures);
  const Image& shot = session.typing;
  auto white = [](uint32_t c) { return IsWhite(c, 230); };
  auto bright = [](uint32_t c) { return IsWhite(c, 170); };
  struct Item {
    const char* label;
    Area area;
    ColourTest test;
    int atLeast;
  };
  const Point alice = Anchor(1), bob = Anchor(2), carol = Anchor(3);
  const Item items[] = {
      {"chat lines, yellow, in the chat box", {15, 5, 405, 109}, IsYellowish, 40},
      {"typing line, white, below the chat box", {15, 114, 405, 143}, white, 20},
      {"centred message, light text", {200, 285, 600, 316}, bright, 20},
      {"Alice's tag: health 100, green bar", AroundPoint(alice.x, alice.y, 60, 30), IsGreenBar, 4},
      {"Bob's tag: health 50, yellow bar", AroundPoint(bob.x, bob.y, 60, 30), IsYellowish, 4},
      {"Carol's tag: health 20, red bar", AroundPoint(carol.x, carol.y, 60, 30), IsRedBar, 4},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.label);
    EXPECT_GE(CountPixels(shot, item.area, item.test), item.atLeast);
  }
}

TEST_F(GameSession, PlayersFarAwayOrWithoutPedGetNoTag) {
  ASSERT_TRUE(session.pictures);
  const Point dave = Anchor(4);
  ASSERT_GE(dave.x, 0) << "the far player is in view";
  const Area around = AroundPoint(dave.x, dave.y, 60, 30);
  auto anyBar = [](uint32_t c) { return IsGreenBar(c) || IsYellowish(c) || IsRedBar(c); };
  EXPECT_EQ(CountPixels(session.typing, around, anyBar), 0);
}

TEST_F(GameSession, HeldPlayerListKeyShowsThePlayerListInTheCentre) {
  ASSERT_TRUE(session.pictures);
  const Area centre = {250, 230, 550, 370};
  EXPECT_LT(CountPixels(session.typing, centre, IsYellowish), 10) << "not before the key";
  EXPECT_GT(CountPixels(session.playerList, centre, IsYellowish), 40) << "while it is held";
}

TEST_F(GameSession, HotkeysHideTheNameTagsAndTheChatBox) {
  ASSERT_TRUE(session.pictures);
  const Point alice = Anchor(1), bob = Anchor(2);
  struct Gone {
    const char* label;
    Area area;
    ColourTest test;
  };
  const Gone gone[] = {
      {"Alice's green bar", AroundPoint(alice.x, alice.y, 60, 30), IsGreenBar},
      {"Bob's yellow bar", AroundPoint(bob.x, bob.y, 60, 30), IsYellowish},
      {"chat lines", {15, 42, 405, 109}, IsYellowish},
  };
  for (const Gone& g : gone) {
    SCOPED_TRACE(g.label);
    EXPECT_EQ(CountPixels(session.afterHotkeys, g.area, g.test), 0);
  }
  // With the chat box hidden the typing line moves to the top of the screen.
  EXPECT_GE(CountPixels(session.afterHotkeys, {15, 12, 405, 39},
                        [](uint32_t c) { return IsWhite(c, 230); }),
            20);
}
// Kept last: a failed expectation has ended the whole test program under this
// Wine, and the checks above should still report.
TEST_F(GameSession, ChatBoxDarkensWhatLiesBehindIt) {
  ASSERT_TRUE(session.pictures);
  // Sky at the box's top right corner, where no chat text reaches.
  const uint32_t behindBox = session.typing.At(395, 8);
  const int sum = ((behindBox >> 16) & 0xFF) + ((behindBox >> 8) & 0xFF) + (behindBox & 0xFF);
  EXPECT_LT(sum, 0x20 + 0x38 + 0x58 - 30) << std::hex << behindBox;
}
}  // namespace
