#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "guarded_block.h"
#include "link/link_block.h"
#include "overlay/overlay_frame.h"
#include "render_hooks/direct3d_intercept.h"
#include "overlay_test_support.h"
#include "text_slot_redirect.h"

namespace {
constexpr uint32_t kGrey = 0x808080;  // the host's picture under the overlay
constexpr D3DCOLOR kGreyClear = 0xFF808080;

// What an ARGB colour drawn with source-alpha blending leaves over `under`.
uint32_t Blend(uint32_t argb, uint32_t under) {
  // Each channel is blended on its own and rounded: 0xc8ffff00 over 0x1c1c1c has a weight of 200 /
  // 255, so red and green become 206 and blue 6, which is 0xcece06. The alpha does not appear in
  // the result.
  float a = static_cast<float>(argb >> 24) / 255.0f;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    float s = static_cast<float>((argb >> shift) & 0xFF), d = static_cast<float>((under >> shift) & 0xFF);
    out |= static_cast<uint32_t>(std::lround(s * a + d * (1.0f - a))) << shift;
  }
  return out;
}

// The field is cleared first, so a shorter text ends in a NUL. A text as long as the field or
// longer is cut to its size and leaves no NUL.
void PutText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size));
}

// The block holds the visible start as a 32-bit value, not as a pointer. The address is not
// checked here, so tests can also store one that lies outside the block.
void SetVisibleStart(LinkBlock* block, const char* at) {
  const uint32_t address = VisibleStartValue(at);
  std::memcpy(&block->typingVisibleStart, &address, 4);
}

void SetFlag(int32_t& flag, int32_t value) { std::memcpy(&flag, &value, 4); }

int32_t Flag(const int32_t& flag) {
  int32_t v;
  std::memcpy(&v, &flag, 4);
  return v;
}

// Chat text over the dark panel comes to about 206, 206, 6 and passes. The grey background has 128
// in red and green, and it fails as the panel does.
bool Yellowish(uint32_t rgb) {
  uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return r > 150 && g > 150 && b < 60;
}

// Rightmost x of a chat-coloured pixel between rows top and bottom, or -1.
int RightmostYellow(const BackBufferImage& image, float top, float bottom) {
  int right = -1;
  // The search leaves out a row or two at both edges of the band, so that pixels of the
  // neighbouring line are not counted.
  const int first = std::max(0, static_cast<int>(std::ceil(top)) + 1);
  const int last = std::min(static_cast<int>(image.height), static_cast<int>(bottom) - 1);
  for (int y = first; y < last; ++y)
    for (int x = 0; x < 450; ++x)
      if (Yellowish(image.At(x, y)) && x > right) right = x;
  return right;
}
}  // namespace

// Geometry of the 800 x 600 frame, as the frame computes it.
constexpr float kChatBoxWidth = 800 * 0.4761905f;
constexpr float kChatBoxCentreX = 800 * 0.2631579f;
constexpr float kChatTextX = kChatBoxCentreX - kChatBoxWidth * 0.5f;
// The box opens at 0.02 and grows by 4.5 a frame until it has reached a sixth of the height, here
// 100. After 22 steps it is 99.02, still short, and the 23rd step takes it to 103.52.
constexpr float kFullChatBox = 103.52f;

TEST(OverlayFrameCore, KeepsALayoutSizeAlreadyTakenAndReturnsTheHostsEndScene) {
  OverlayStateGuard guard;
  GuardedLinkBlock block;
  StandInDevice standIn;  // a device that could not be asked for its back buffer
  previousEndScene = CountEndScene;
  // A size that is not zero counts as already taken. The odd values would change if the frame
  // asked the device for its size after all.
  screenWidth = 123;
  screenHeight = 456;
  EXPECT_EQ(DrawOverlay(standIn.AsDevice()), static_cast<HRESULT>(0x00E5C3E5));
  DrawOverlay(standIn.AsDevice());
  EXPECT_EQ(screenWidth, 123u);
  EXPECT_EQ(screenHeight, 456u);
  EXPECT_EQ(endSceneCalls, 2);
}

// A frame draws with the height it finds and then lets the box grow for the next one. The test
// therefore compares the height left by the previous frame with the height expected to be drawn
// now.
TEST(OverlayFrameCore, ChatBoxOpensAtTheFirstPedAndGrowsToASixthOfTheScreen) {
  OverlayStateGuard guard;
  GuardedLinkBlock block;
  StandInDevice standIn;
  TestPlayerTable table;
  previousEndScene = CountEndScene;
  nameTagsShown = 0;
  screenWidth = 800;
  screenHeight = 600;
  HostVersion.playerTableAddress = table.Address();

  SCOPED_TRACE("no ped: the box does not start");
  for (int frame = 0; frame < 3; ++frame) DrawOverlay(standIn.AsDevice());
  EXPECT_EQ(chatBoxHeight, 0.0f);

  SCOPED_TRACE("with a ped: 0.02, 4.52, ... 99.02 drawn, then 103.52 from the 24th frame");
  table.Place(0, 0.0f, 0.0f, 0.0f);
  float drawn = 0.0f;
  for (int frame = 1; frame <= 40; ++frame) {
    SCOPED_TRACE(frame);
    DrawOverlay(standIn.AsDevice());
    float expectedDrawn = frame <= 23 ? 0.02f + 4.5f * static_cast<float>(frame - 1) : kFullChatBox;
    // Before the first frame with a ped the height is still 0, and the opening value is set inside
    // that frame, so there is nothing to compare yet.
    if (frame > 1) {
      EXPECT_NEAR(drawn, expectedDrawn, 1e-3f);
    }
    drawn = chatBoxHeight;  // the height the next frame draws with
  }
  EXPECT_NEAR(chatBoxHeight, kFullChatBox, 1e-3f);

  SCOPED_TRACE("hidden stays hidden; reopened without a ped animates again");
  chatBoxHeight = ChatBoxHidden;
  DrawOverlay(standIn.AsDevice());
  EXPECT_EQ(chatBoxHeight, ChatBoxHidden);
  table.Empty(0);
  chatBoxHeight = ChatBoxOpening;
  DrawOverlay(standIn.AsDevice());
  // The ped is needed to leave height 0 only. From the opening value the box grows without one:
  // 0.02 + 4.5 = 4.52.
  EXPECT_NEAR(chatBoxHeight, 4.52f, 1e-4f);
}

// Three conditions must hold together, and each is broken in turn. Only the value 1 in tagsBusy
// holds the tags back; 2 and -1 let them through. The player in row 1 is 5 away from the local
// ped, so distance never decides a case.
TEST(OverlayFrameCore, NameTagGateNeedsShownTagsAFreeFlagAndALocalPed) {
  OverlayStateGuard guard;
  GuardedLinkBlock block;
  StandInDevice standIn;
  TestPlayerTable table;
  previousEndScene = CountEndScene;
  previousSetTransform = RecordSetTransform;
  screenWidth = 800;
  screenHeight = 600;
  HostVersion.playerTableAddress = table.Address();
  table.Place(1, 3.0f, 4.0f, 0.0f);
  int32_t one = 1, end = -1;
  std::memcpy(&block->tagRecords[0].playerIndex, &one, 4);
  std::memcpy(&block->tagRecords[1].playerIndex, &end, 4);

  struct Case {
    const char* label;
    int32_t shown, tagsBusy;
    bool ped, tagged;
  };
  const Case cases[] = {
      {"all clear", 1, 0, true, true},       {"tagsBusy 1 holds", 1, 1, true, false},
      {"tagsBusy 2 does not", 1, 2, true, true}, {"tagsBusy -1 does not", 1, -1, true, true},
      {"tags hidden", 0, 0, true, false},    {"no local ped", 1, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    nameTagsShown = c.shown;
    SetFlag(block->tagsBusy, c.tagsBusy);
    if (c.ped) table.Place(0, 0.0f, 0.0f, 0.0f);
    else table.Empty(0);
    // The slot is emptied before each frame, so finding the replacement there afterwards proves
    // that this very frame installed it.
    standIn.entries[37] = nullptr;
    recordedSetTransforms.clear();
    DrawOverlay(standIn.AsDevice());
    // A drawn tag makes two calls, one for its own matrix and one that puts the world back.
    EXPECT_EQ(recordedSetTransforms.size(), c.tagged ? 2u : 0u);
    EXPECT_EQ(standIn.entries[37] == reinterpret_cast<void*>(&InterceptSetTransform), c.tagged)
        << "the slot is written on every frame the gate passes, and only then";
  }
}

class OverlayFrame : public OverlayDeviceTest {
 protected:
  // Without tags and without a player table the picture depends on the link block and the
  // overlay's own state. The chat box cannot open by itself either, so tests that need it set its
  // height.
  void SetUp() override {
    OverlayDeviceTest::SetUp();
    nameTagsShown = 0;
    HostVersion.playerTableAddress = 0;
  }

  // Every section filled with text whose boxes are easy to probe: the message
  // and the player list are spaces only, so their boxes are plain colour.
  void FillEverySection() {
    std::memset(block.bytes(), 0, LinkBlockSize);
    PutText(block->chatLines[0], ChatLineSize, std::string(20, 'W'));
    PutText(block->chatLines[1], ChatLineSize, std::string(5, 'W'));
    PutText(block->typedText, sizeof block->typedText, "ab");
    block->typingPrefix[0] = '>';
    block->typingPrefix[1] = ' ';
    SetVisibleStart(block.block(), block->typedText);
    // The 60 spaces are centred on x 400 and reach 30 advances to each side. The list below has
    // only 10 spaces in its widest line, so near the message's left end the message can be probed
    // without the list.
    PutText(block->messageText, sizeof block->messageText, std::string(60, ' '));
    PutText(block->playerListText, sizeof block->playerListText, std::string(10, ' ') + "\n \n ");
    chatInputMode = 1;
    scoreboardHeld = 1;
    chatBoxHeight = kFullChatBox;
  }

  BackBufferImage Frame() {
    BeginFrame(kGreyClear);
    EXPECT_EQ(DrawOverlay(device), D3D_OK);
    return ReadBackBuffer();
  }

  GuardedLinkBlock block;
};

// The flags are not read alike: for the player list only 1 means busy, while for the message and
// the chat lines the values tested other than 0 do. The chat box's panel stays in all the cases,
// since chatBusy holds back the lines and not the box.
TEST_F(OverlayFrame, EachBusyFlagHidesExactlyItsSection) {
  const float space = textFont.Advance(' ');
  const float lineHeight = textFont.LineHeight();
  const float advanceW = textFont.Advance('W');
  ASSERT_GT(space, 0.0f);
  ASSERT_GT(lineHeight, 0.0f);
  // Three pixels inside the left end of the message's text, which begins 30 space widths left of
  // the centre.
  const int messageProbeX = static_cast<int>(400 - 30 * space + 3);
  // The middle of the typing line: 103.52 + 10 + 15 is cut to row 128, between 113.52 and 143.52.
  const int typingProbeY = static_cast<int>(kFullChatBox + 10 + 15);
  const float newestBottom = kFullChatBox + 5;

  struct Case {
    const char* label;
    int32_t LinkBlock::*flag;
    int32_t value;
    bool lines, message, list;
  };
  const Case cases[] = {
      {"all clear", &LinkBlock::chatBusy, 0, true, true, true},
      {"playerListBusy 1", &LinkBlock::playerListBusy, 1, true, true, false},
      {"playerListBusy 2", &LinkBlock::playerListBusy, 2, true, true, true},
      {"messageBusy 1", &LinkBlock::messageBusy, 1, true, false, true},
      {"messageBusy 2", &LinkBlock::messageBusy, 2, true, false, true},
      {"messageBusy -1", &LinkBlock::messageBusy, -1, true, false, true},
      {"chatBusy 1", &LinkBlock::chatBusy, 1, false, true, true},
      {"chatBusy 2", &LinkBlock::chatBusy, 2, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The block is filled again for each case, which also clears the flag set by the case before.
    FillEverySection();
    SetFlag(block.block()->*c.flag, c.value);
    BackBufferImage image = Frame();
    ASSERT_EQ(image.width, kWidth);

    // Chat box: x from 10.05 to 410.98, y from 0 to 113.52, always drawn.
    EXPECT_TRUE(ColourNear(image.At(100, 50), PanelOver(0xc8000000, kGrey))) << std::hex << image.At(100, 50);
    EXPECT_TRUE(ColourNear(image.At(405, 110), PanelOver(0xc8000000, kGrey)));
    EXPECT_TRUE(ColourNear(image.At(415, 50), kGrey));
    EXPECT_TRUE(ColourNear(image.At(5, 50), kGrey));

    // Lines: the 20-character newest one at the bottom, the 5-character one above it.
    int newest = RightmostYellow(image, newestBottom - lineHeight, newestBottom);
    int older = RightmostYellow(image, newestBottom - 2 * lineHeight, newestBottom - lineHeight);
    int oldest = RightmostYellow(image, 0.0f, newestBottom - 2 * lineHeight);
    if (c.lines) {
      // The bounds leave room for the shape of the letter: 20 letters must reach past 18 advances,
      // and 5 letters must end between 3 and 6. This also shows that chatLines[0] is the lowest
      // line.
      EXPECT_GT(newest, kChatTextX + 18 * advanceW);
      EXPECT_GT(older, kChatTextX + 3 * advanceW);
      EXPECT_LT(older, kChatTextX + 6 * advanceW);
      int exact = 0;
      for (int x = 20; x < 400; ++x)
        for (int y = static_cast<int>(newestBottom - lineHeight); y < newestBottom; ++y)
          exact += ColourNear(image.At(x, y), Blend(0xc8ffff00, PanelOver(0xc8000000, kGrey)), 12);
      EXPECT_GT(exact, 20) << "chat lines in the chat colour";
    } else {
      EXPECT_EQ(newest, -1);
      EXPECT_EQ(older, -1);
    }
    EXPECT_EQ(oldest, -1) << "empty lines draw nothing";

    // Typing line: directly below the box, y 113.52 to 143.52 plus its pad.
    EXPECT_TRUE(ColourNear(image.At(400, typingProbeY), PanelOver(0xc8018001, kGrey)))
        << std::hex << image.At(400, typingProbeY);
    EXPECT_TRUE(ColourNear(image.At(400, 160), kGrey));

    // Message and player list share the centre; the list lies over the message.
    uint32_t messageUnder = c.message ? PanelOver(0x80000000, kGrey) : kGrey;
    EXPECT_TRUE(ColourNear(image.At(messageProbeX, 300), messageUnder)) << std::hex << image.At(messageProbeX, 300);
    // The colours are stacked in the order of drawing: the list's panel goes over whatever the
    // message has left there, which is plain grey when the message is held back.
    uint32_t centre = c.list ? PanelOver(0x8c000000, messageUnder) : messageUnder;
    EXPECT_TRUE(ColourNear(image.At(400, 300), centre)) << std::hex << image.At(400, 300);
  }
}

TEST_F(OverlayFrame, ChatBoxOpensFromTwoHundredthsAndStopsAtASixthOfTheScreen) {
  TestPlayerTable table;
  table.Place(0, 0.0f, 0.0f, 0.0f);
  HostVersion.playerTableAddress = table.Address();
  FillEverySection();
  chatInputMode = 0;
  scoreboardHeld = 0;
  block->messageText[0] = 0;
  chatBoxHeight = 0.0f;

  struct Probe {
    int frame;
    float drawnHeight;
  };
  const Probe probes[] = {{1, 0.02f}, {2, 4.52f}, {23, 99.02f}, {24, 103.52f}, {26, 103.52f}};
  int frame = 0;
  for (const Probe& p : probes) {
    // Draws the frames between two probes without reading them back. The frame drawn below is then
    // exactly number p.frame, since the box grows once per frame.
    while (frame < p.frame - 1) {
      BeginFrame(kGreyClear);
      DrawOverlay(device);
      ++frame;
    }
    SCOPED_TRACE(p.frame);
    BackBufferImage image = Frame();
    ++frame;
    const float bottom = p.drawnHeight + 10;
    EXPECT_TRUE(ColourNear(image.At(200, static_cast<int>(bottom) - 2), PanelOver(0xc8000000, kGrey)));
    EXPECT_TRUE(ColourNear(image.At(200, static_cast<int>(bottom) + 2), kGrey));
  }
}

// With the chat box hidden there is nothing to hang the typing line under, so it takes a fixed
// place near the top. Row 25 is the middle of that place, and row 5 lies above it.
TEST_F(OverlayFrame, TypingLineMovesToTheTopWhileTheChatBoxIsHidden) {
  FillEverySection();
  scoreboardHeld = 0;
  block->messageText[0] = 0;
  chatBoxHeight = ChatBoxHidden;

  BackBufferImage image = Frame();
  EXPECT_EQ(chatBoxHeight, ChatBoxHidden) << "a hidden box does not grow";
  // Box y 10.01 to 40.01; nothing of the chat box above or around it.
  EXPECT_TRUE(ColourNear(image.At(400, 25), PanelOver(0xc8018001, kGrey))) << std::hex << image.At(400, 25);
  EXPECT_TRUE(ColourNear(image.At(400, 5), kGrey));
  EXPECT_TRUE(ColourNear(image.At(100, 60), kGrey));
  int textPixels = 0;
  for (int y = 25; y < 40; ++y)
    for (int x = 20; x < 60; ++x) textPixels += ColourNear(image.At(x, y), 0xFFFFFF, 40);
  EXPECT_GT(textPixels, 5) << "the typed text in white";

  SCOPED_TRACE("not typing, or no visible start: no typing line");
  chatInputMode = 0;
  image = Frame();
  EXPECT_TRUE(ColourNear(image.At(400, 25), kGrey));
  chatInputMode = 2;
  SetVisibleStart(block.block(), nullptr);
  image = Frame();
  EXPECT_TRUE(ColourNear(image.At(400, 25), kGrey));
}

// A leading 0x02 marks a message that has not been wrapped yet. Wrapping writes line breaks into
// the shared field itself and replaces the mark, so the next frame finds none and leaves the text
// alone.
TEST_F(OverlayFrame, MessageIsReflowedOnceAndThePlayerListCoversIt) {
  std::string words;
  for (int i = 0; i < 150; ++i) words += " word";
  FillEverySection();
  chatBoxHeight = ChatBoxHidden;
  chatInputMode = 0;
  scoreboardHeld = 0;
  PutText(block->messageText, sizeof block->messageText, "\x02" + words.substr(1));
  Frame();
  std::string once(block->messageText, BoundedLength(block->messageText, sizeof block->messageText));
  ASSERT_FALSE(once.empty());
  EXPECT_TRUE(once[0] == ' ' || once[0] == '\n');
  // The search starts at 1 because the first character may itself be the line break that replaced
  // the mark.
  EXPECT_NE(once.find('\n', 1), std::string::npos) << "150 words do not fit 500 pixels";
  TextExtent extent;
  textFont.MeasureText(once.c_str(), &extent, 0.0f);
  // The bound allows for one more word than 500 pixels hold: a space and four letters, each taken
  // to be as wide as 'w'.
  EXPECT_LE(extent.width, 500 + static_cast<int>(textFont.Advance(' ') + 4 * textFont.Advance('w')));
  Frame();
  // One byte more than the text is compared, so the NUL must still be in its old place.
  EXPECT_EQ(std::string(block->messageText, once.size() + 1), once + '\0') << "re-flowed only once";

  SCOPED_TRACE("a full field without a NUL: nothing written past it");
  std::memset(block->messageText, 'a', sizeof block->messageText);
  // A space after every five letters gives the wrapping places to break, while the field as a
  // whole still has no NUL.
  for (size_t i = 5; i < sizeof block->messageText; i += 6) block->messageText[i] = ' ';
  block->messageText[0] = 0x02;
  // The flag serves as a guard word here. Name tags are switched off in this fixture, so the odd
  // value has no effect on the picture.
  SetFlag(block->tagsBusy, 0x5A5A5A5A);
  Frame();
  EXPECT_EQ(Flag(block->tagsBusy), 0x5A5A5A5A);
  EXPECT_NE(block->messageText[0], 0x02);

  SCOPED_TRACE("an empty player list over an empty message: the small box");
  block->messageText[0] = 0;
  block->playerListText[0] = 0;
  scoreboardHeld = 1;
  BackBufferImage image = Frame();
  // Without text the box is about one line high and a few pixels wide. Three pixels right of the
  // centre are inside and eight are outside; the same distances beyond half a line mark it above
  // and below.
  const int half = static_cast<int>(textFont.LineHeight()) / 2;
  EXPECT_TRUE(ColourNear(image.At(400, 300), PanelOver(0x8c000000, kGrey))) << std::hex << image.At(400, 300);
  EXPECT_TRUE(ColourNear(image.At(403, 300 - half - 3), PanelOver(0x8c000000, kGrey)));
  EXPECT_TRUE(ColourNear(image.At(408, 300), kGrey));
  EXPECT_TRUE(ColourNear(image.At(400, 300 + half + 8), kGrey));
}

// Two pictures serve as references: the line read from the start of typedText, and the line read
// from its last byte. Each address must give one of them pixel for pixel, so a start just outside
// the text cannot pass as nearly right.
TEST_F(OverlayFrame, TypingLineFromAnAddressOutsideTheTypedTextStartsAtItsBeginning) {
  // The visible start is an address in shared memory: wherever it points, the
  // line is read inside the block only (the guard page after the block turns
  // an overrun into a fault), from typedText's start when it points elsewhere.
  FillEverySection();
  std::memset(block->typedText, 'x', sizeof block->typedText);
  block->typedText[0] = 'W';
  block->typedText[126] = 'W';  // the block's last byte: no NUL after it
  const char* base = reinterpret_cast<const char*>(block.block());
  SetVisibleStart(block.block(), block->typedText);
  const BackBufferImage fromStart = Frame();

  // Only the last 'W' drawn where the line begins: what a start at the last byte shows.
  std::string lastOnly(sizeof block->typedText, '\0');
  // A 'W' followed by zeros at the front of the field draws the same line as a start at the last
  // byte, without relying on the address handling under test.
  lastOnly[0] = 'W';
  PutText(block->typedText, sizeof block->typedText, lastOnly);
  const BackBufferImage lastByteAlone = Frame();
  ASSERT_NE(fromStart.pixels, lastByteAlone.pixels) << "the two lines must look different";
  std::memset(block->typedText, 'x', sizeof block->typedText);
  block->typedText[0] = 'W';
  block->typedText[126] = 'W';

  struct Case {
    const char* label;
    const char* at;
    const BackBufferImage* expected;
  };
  const Case cases[] = {
      {"just past the block", base + LinkBlockSize, &fromStart},
      {"a page past the block", base + LinkBlockSize + 4096, &fromStart},
      {"the block's first byte", base, &fromStart},
      {"the prefix's last byte", block->typedText - 1, &fromStart},
      {"a low address", reinterpret_cast<const char*>(uintptr_t{0x10}), &fromStart},
      {"a high address", reinterpret_cast<const char*>(uintptr_t{0xFFFFFFF0}), &fromStart},
      {"typedText's last byte", block->typedText + 126, &lastByteAlone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetVisibleStart(block.block(), c.at);
    const BackBufferImage image = Frame();
    EXPECT_TRUE(image.pixels == c.expected->pixels);
  }
}

// The overlay laid out in the back buffer after the host's Reset to another
// size, through the library's own Reset. The shared device is given its
// 800 x 600 back buffer again after each test.
class OverlayAfterReset : public OverlayFrame {
 protected:
  // The place of Reset in the Direct3D 8 device's function table.
  static constexpr int kResetEntry = 14;

  void SetUp() override {
    OverlayFrame::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failure in the base SetUp
    // would otherwise run on into code that needs the device.
    if (HasFatalFailure()) return;
    previousReset = reinterpret_cast<ResetFn>(FunctionTable(device)[kResetEntry]);
    // The Direct3D method has to be in the slot here. With the interceptor stored as its own
    // previous method, a Reset would call itself without end.
    ASSERT_NE(reinterpret_cast<void*>(previousReset), reinterpret_cast<void*>(&InterceptReset));
    messagePanel = PanelOver(0x80000000, kGrey);
    chatPanel = PanelOver(0xc8000000, kGrey);
  }
  void TearDown() override {
    if (device) {
      // The size is put back before previousReset is cleared, because the interceptor reaches
      // Direct3D through that pointer. Without a device, after a failed setup, there is nothing to
      // put back.
      D3DPRESENT_PARAMETERS pp = PresentParameters();
      EXPECT_EQ(InterceptReset(device, &pp), D3D_OK) << "the shared device back at 800 x 600";
    }
    previousReset = nullptr;
    OverlayFrame::TearDown();
  }

  HRESULT ResetTo(UINT width, UINT height, UINT backBufferCount = 1) {
    D3DPRESENT_PARAMETERS pp = PresentParameters();
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferCount = backBufferCount;
    return InterceptReset(device, &pp);
  }

  // Only the message (spaces: a plain box) and the chat box, full grown.
  void MessageAndChatBox() {
    FillEverySection();
    chatInputMode = 0;
    scoreboardHeld = 0;
    // Without its lines the chat box is a plain panel, so a run of its colour can be followed
    // without gaps.
    block->chatLines[0][0] = 0;
    block->chatLines[1][0] = 0;
  }

  // The first and last x on row y (or y on column x) that hold `colour`.
  static std::pair<int, int> RunOnRow(const BackBufferImage& image, int y, uint32_t colour) {
    // When no pixel matches, both ends stay -1. Otherwise the last match wins, so pixels of
    // another colour inside the run do not cut it short.
    int first = -1, last = -1;
    for (int x = 0; x < static_cast<int>(image.width); ++x) {
      if (!ColourNear(image.At(x, y), colour, 3)) continue;
      if (first < 0) first = x;
      last = x;
    }
    return {first, last};
  }
  static std::pair<int, int> RunOnColumn(const BackBufferImage& image, int x, uint32_t colour) {
    int first = -1, last = -1;
    for (int y = 0; y < static_cast<int>(image.height); ++y) {
      if (!ColourNear(image.At(x, y), colour, 3)) continue;
      if (first < 0) first = y;
      last = y;
    }
    return {first, last};
  }

  // The chat box's bottom row on column x (the box starts at the top).
  static int ChatBoxBottom(const BackBufferImage& image, int x, uint32_t panel) {
    // Stops at the first row of another colour, and gives -1 when row 0 is not part of the panel.
    int y = 0;
    while (y < static_cast<int>(image.height) && ColourNear(image.At(x, y), panel, 3)) ++y;
    return y - 1;
  }

  uint32_t messagePanel = 0, chatPanel = 0;
};

// Goes through sizes in both directions, since a layout that kept the old size would put its boxes
// off centre. The middle of a box is taken as the mean of its first and last pixel.
TEST_F(OverlayAfterReset, FirstFrameAfterAResetIsLaidOutInTheNewBackBuffer) {
  MessageAndChatBox();
  const BackBufferImage before = Frame();
  struct Case {
    const char* label;
    UINT width, height;
  };
  const Case cases[] = {
      {"smaller than the screen", 640, 480},
      {"smaller again", 512, 384},
      {"larger again", 720, 540},
      {"back to the screen's size", 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(ResetTo(c.width, c.height), D3D_OK);
    EXPECT_EQ(screenWidth, c.width);
    EXPECT_EQ(screenHeight, c.height);
    chatBoxHeight = kFullChatBox;  // every size here draws a box past row 40
    const BackBufferImage image = Frame();
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);

    // The message box's middle is the back buffer's middle.
    const int midX = static_cast<int>(c.width / 2), midY = static_cast<int>(c.height / 2);
    const auto row = RunOnRow(image, midY, messagePanel);
    // Beside the chat box, which darkens the grey alike.
    const auto column = RunOnColumn(image, midX + 60, messagePanel);
    ASSERT_GE(row.first, 0) << "no message box on the middle row";
    EXPECT_NEAR((row.first + row.second) / 2.0, c.width / 2.0, 1.5);
    EXPECT_NEAR((column.first + column.second) / 2.0, c.height / 2.0, 1.5);

    // The chat box spans chatBoxCentreX -/+ (chatBoxWidth / 2 + 10) of the new width.
    const float boxWidth = static_cast<float>(c.width) * ChatBoxWidthRatio;
    const float boxCentre = static_cast<float>(c.width) * 0.2631579f;
    const auto chat = RunOnRow(image, 40, chatPanel);
    // At width 640 the centre is 168.42 and half the width 152.38, so with the padding of 10 the
    // panel runs from 6.04 to 330.80. Row 40 lies above the message box at all four sizes.
    EXPECT_NEAR(chat.first, boxCentre - boxWidth / 2 - 10, 1.5);
    EXPECT_NEAR(chat.second, boxCentre + boxWidth / 2 + 10, 1.5);
  }
  SCOPED_TRACE("back at the first size, the frame is the one drawn before the Resets");
  EXPECT_EQ(PixelDifferences(Frame(), before), "");
}

// Each step starts from the height the step before has left. A Reset cuts the box to a sixth of
// the new height only if it stands more than one step of 4.5 above that: 103.52 is kept for 600
// but cut to 64 for 384, and 100 is kept for 576, whose sixth is 96.
TEST_F(OverlayAfterReset, ChatBoxIsCutAfterASmallerResetAndGrowsOnAfterALargerOne) {
  TestPlayerTable table;
  table.Place(0, 0.0f, 0.0f, 0.0f);
  HostVersion.playerTableAddress = table.Address();
  MessageAndChatBox();
  block->messageText[0] = 0;
  BackBufferImage image = Frame();
  ASSERT_NEAR(chatBoxHeight, kFullChatBox, 1e-3f);

  struct Step {
    const char* label;
    UINT width, height;
    float drawnFirst;  // the height the first frame after the Reset draws
    float resting;     // where the box stops at that size
  };
  const Step steps[] = {
      {"the same size: nothing cut", 800, 600, kFullChatBox, kFullChatBox},
      {"smaller: cut to a sixth of 384", 512, 384, 64.0f, 64.0f},
      {"larger: grows on from there to a sixth of 600", 800, 600, 64.0f, 100.0f},
      {"smaller again, but within one step of the box: kept", 720, 576, 100.0f, 100.0f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    ASSERT_EQ(ResetTo(s.width, s.height), D3D_OK);
    image = Frame();
    // The box covers y from 0 to its height + 10: the last row whose middle lies inside.
    EXPECT_NEAR(ChatBoxBottom(image, 200, chatPanel), std::ceil(s.drawnFirst + 10 - 0.5f) - 1, 1)
        << "drawn on the first frame after the Reset";
    // From 64 the box needs 8 steps of 4.5 to reach 100. With the frame above this makes 13, so
    // the extra ones also show that it stops there.
    for (int frame = 0; frame < 12; ++frame) Frame();
    EXPECT_NEAR(chatBoxHeight, s.resting, 1e-3f);
  }
}

// The game's own index buffer, made in the default pool, bound with a base
// vertex while the overlay draws over its frames: the game finds it bound
// as it left it, base vertex and all; then lets it go and resets, and the
// Reset goes through. Direct3D refuses a Reset while a default-pool buffer
// lives, so a reference the overlay kept to it would fail the game's Reset.
// On a device that tells its states and on one whose states the overlay
// has to capture alike.
HRESULT STDMETHODCALLTYPE UntoldRenderState(IDirect3DDevice8*, D3DRENDERSTATETYPE, DWORD*) {
  return D3DERR_INVALIDCALL;
}

TEST_F(OverlayAfterReset, TheGamesIndicesLetGoBeforeItsResetLetTheResetThrough) {
  constexpr int kGetRenderStateEntry = 51;
  constexpr UINT kBaseVertex = 37;
  const struct {
    const char* label;
    bool statesTold;
  } devices[] = {{"a device that tells its states", true},
                 {"render states not told: the overlay captures them", false}};
  for (const auto& d : devices) {
    SCOPED_TRACE(d.label);
    FillEverySection();
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(256, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                        &indices),
              D3D_OK);
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      BeginFrame(kGreyClear);
      device->SetIndices(indices, kBaseVertex);
      {
        std::optional<TextSlotRedirect> untold;
        if (!d.statesTold)
          untold.emplace(device, kGetRenderStateEntry, reinterpret_cast<void*>(&UntoldRenderState));
        EXPECT_EQ(DrawOverlay(device), D3D_OK);
      }
      IDirect3DIndexBuffer8* bound = nullptr;
      UINT base = 0;
      ASSERT_EQ(device->GetIndices(&bound, &base), D3D_OK);
      EXPECT_EQ(bound, indices);
      EXPECT_EQ(base, kBaseVertex);
      if (bound) bound->Release();
    }
    EXPECT_TRUE(ColourNear(Frame().At(100, 50), PanelOver(0xc8000000, kGrey))) << "the overlay drew";
    indices->Release();
    EXPECT_EQ(ResetTo(kWidth, kHeight), D3D_OK) << "the game's Reset, its buffer let go";
  }
}

// A failed Reset leaves the back buffer at 640 x 480. Had the refused size been taken over, the
// message would be centred on 256 instead of 320.
TEST_F(OverlayAfterReset, FailedResetKeepsTheLayoutSize) {
  ASSERT_EQ(ResetTo(640, 480), D3D_OK);
  // More back buffers than Direct3D 8 allows: refused, the device as it was.
  EXPECT_LT(ResetTo(512, 384, 4), 0);
  EXPECT_EQ(screenWidth, 640u);
  EXPECT_EQ(screenHeight, 480u);
  MessageAndChatBox();
  const BackBufferImage image = Frame();
  ASSERT_EQ(image.width, 640u);
  const auto row = RunOnRow(image, 240, messagePanel);
  EXPECT_NEAR((row.first + row.second) / 2.0, 320.0, 1.5);
}

TEST_F(OverlayAfterReset, SizeNotYetTakenIsReadFromTheBackBufferNotTheScreen) {
  // Reset behind the library's back: the frame finds no size and asks the device.
  D3DPRESENT_PARAMETERS pp = PresentParameters();
  pp.BackBufferWidth = 640;
  pp.BackBufferHeight = 480;
  // Direct3D refuses a Reset while resources in its default pool are still held. The direct call
  // below passes by the interceptor, so the font's resources are released and made again by hand.
  textFont.ReleaseDeviceResources();
  ASSERT_EQ(previousReset(device, &pp), D3D_OK);
  textFont.CreateDeviceResources();
  // Zero means that no size has been taken yet, which makes the next frame ask the device for its
  // back buffer.
  screenWidth = 0;
  screenHeight = 0;
  MessageAndChatBox();
  const BackBufferImage image = Frame();
  EXPECT_EQ(screenWidth, 640u);
  EXPECT_EQ(screenHeight, 480u);
  const auto row = RunOnRow(image, 240, messagePanel);
  EXPECT_NEAR((row.first + row.second) / 2.0, 320.0, 1.5);
}
