// The overlay's frames, drawn through DrawOverlay at the back-buffer sizes
// players use, against the same operations drawn each on its own through the
// renderer's own calls: the chat box opening frame by frame, chat lines
// arriving, a line typed; texts drawn after the atlas is built again with
// other measures; and a still player's bar as its health crosses a colour's
// threshold. Each picture is checked on its own too: the boxes' colours where
// the layout puts them, the text's colours inside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "guarded_block.h"
#include "link/link_block.h"
#include "overlay/overlay_frame.h"
#include "overlay_test_support.h"
#include "render_hooks/direct3d_intercept.h"
#include "../../standins/client/scenario_text.h"

namespace {
constexpr D3DCOLOR kHostClear = 0xFF506070;
constexpr uint32_t kClear = kHostClear & 0xFFFFFF;

// The overlay's layout of the chat, as it places the box, its lines and the
// typing line in a back buffer of any width.
constexpr float kChatBoxCentreRatio = 0.2631579f;
constexpr float kChatBoxPad = 10.0f;
constexpr float kChatLineGap = 5.0f;  // the newest line's bottom below the box's height
constexpr float kChatBoxGrowth = 4.5f;
constexpr int kMostOpeningFrames = 100;  // a sixth of 2160 rows, 4.5 a frame, and some
constexpr float kTypingBoxHeight = 20.0f;
constexpr float kTypingTextDrop = 15.0f;
constexpr D3DCOLOR kChatBoxColour = 0xc8000000;
constexpr D3DCOLOR kChatTextColour = 0xc8ffff00;
constexpr D3DCOLOR kTypingBoxColour = 0xc8018001;
constexpr D3DCOLOR kTypingTextColour = 0xffffffff;

struct Size {
  const char* label;
  UINT width, height;
};
const Size kSizes[] = {{"800 x 600", 800, 600},
                       {"1920 x 1080", 1920, 1080},
                       {"2560 x 1440", 2560, 1440},
                       {"3840 x 2160", 3840, 2160}};

struct ChatLayout {
  explicit ChatLayout(UINT width)
      : boxWidth(static_cast<float>(width) * ChatBoxWidthRatio),
        centreX(static_cast<float>(width) * kChatBoxCentreRatio),
        textX(centreX - boxWidth * 0.5f),
        // Inside the box, right of where any chat text ends.
        probeX(static_cast<int>(centreX + boxWidth * 0.5f) - 2) {}
  float boxWidth, centreX, textX;
  int probeX;
};

// What one overlay frame was given of the chat: the box's height it drew, the
// newest line's bottom, and the height the typing line is placed by (the box
// has grown by then).
struct ChatFrame {
  float box, linesBottom, typingAt;
  bool typing;
};

int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
int Green(uint32_t c) { return int((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return int(c & 0xFF); }
bool Yellow(uint32_t c) { return Red(c) > 150 && Green(c) > 150 && Blue(c) < 100; }
bool White(uint32_t c) { return Red(c) > 230 && Green(c) > 230 && Blue(c) > 230; }
bool GreenBar(uint32_t c) { return Green(c) > 150 && Red(c) < 90 && Blue(c) < 100; }
bool RedBar(uint32_t c) { return Red(c) > 150 && Green(c) < 110 && Blue(c) < 110; }

int Count(const BackBufferImage& image, int left, int top, int right, int bottom,
          bool (*test)(uint32_t)) {
  int n = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, int(image.height)); ++y)
    for (int x = std::max(left, 0); x < std::min(right, int(image.width)); ++x)
      n += test(image.At(x, y));
  return n;
}

// The last row of column x, from the top, in `colour`; -1 when the first is not.
int LastRowIn(const BackBufferImage& image, int x, uint32_t colour) {
  int y = 0;
  while (y < int(image.height) && ColourNear(image.At(x, y), colour, 3)) ++y;
  return y - 1;
}

void Put(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size));
}
}  // namespace

class OverlayPictures : public OverlayDeviceTest {
 protected:
  static constexpr int kResetEntry = 14;

  void SetUp() override {
    OverlayDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    previousReset = reinterpret_cast<ResetFn>(FunctionTable(device)[kResetEntry]);
    ASSERT_NE(reinterpret_cast<void*>(previousReset), reinterpret_cast<void*>(&InterceptReset));
    HostVersion.playerTableAddress = table.Address();
    table.Place(0, 0.0f, 0.0f, 0.0f);  // the local player: the chat box opens
    std::memset(block.bytes(), 0, LinkBlockSize);
    const int32_t end = -1;
    std::memcpy(&block->tagRecords[0].playerIndex, &end, 4);
    block->typingPrefix[0] = '>';
    block->typingPrefix[1] = ' ';
    const uint32_t start = VisibleStartValue(block->typedText);
    std::memcpy(&block->typingVisibleStart, &start, 4);
  }
  void TearDown() override {
    if (device && width != kWidth) {
      D3DPRESENT_PARAMETERS pp = PresentParameters();
      EXPECT_EQ(InterceptReset(device, &pp), D3D_OK) << "the shared device back at 800 x 600";
    }
    previousReset = nullptr;
    textFont.pointSize = 10;  // the library's renderer, as the next test builds it
    textFont.flags = FONT_BOLD;
    OverlayDeviceTest::TearDown();
  }

  // The game's Reset to another back buffer, through the library's.
  HRESULT ResetTo(UINT w, UINT h) {
    D3DPRESENT_PARAMETERS pp = PresentParameters();
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    const HRESULT hr = InterceptReset(device, &pp);
    if (SUCCEEDED(hr)) width = w, height = h;
    return hr;
  }

  // A line arrives: the older ones move up, the newest comes in at 0.
  void ArriveChatLine(int speaker) {
    for (int i = ChatLineCount - 1; i > 0; --i)
      std::memcpy(block->chatLines[i], block->chatLines[i - 1], ChatLineSize);
    Put(block->chatLines[0], ChatLineSize,
        FillTo("Runner_" + std::to_string(speaker) + ": ", 20 + 2 * (speaker % 5)));
  }
  void Type(const std::string& typed) { Put(block->typedText, sizeof block->typedText, typed); }

  // One overlay frame; returns what it was given of the chat.
  ChatFrame OverlayFrame() {
    const float before = chatBoxHeight;
    BeginFrame(kHostClear);
    EXPECT_EQ(DrawOverlay(device), D3D_OK);
    return {before == 0.0f ? ChatBoxOpening : before, before + kChatLineGap, chatBoxHeight,
            chatInputMode != 0};
  }

  // The chat as the overlay draws it, each operation with its own bracket.
  void DrawChatAlone(TextFont& font, const ChatFrame& f) {
    const ChatLayout l(width);
    BeginFrame(kHostClear);
    font.DrawRect(l.centreX, 0.0f, l.boxWidth, f.box, kChatBoxPad, kChatBoxColour);
    float lineY = f.linesBottom;
    for (int i = 0; i < ChatLineCount; ++i) {
      TextExtent extent = {0, 0};
      font.MeasureText(block->chatLines[i], &extent, l.boxWidth - l.textX, ChatLineSize);
      lineY -= static_cast<float>(extent.height);
      font.DrawScreenText(l.textX, lineY, kChatTextColour, block->chatLines[i], l.boxWidth, 0,
                          ChatLineSize);
    }
    if (f.typing) {
      font.DrawRect(l.centreX, f.typingAt + kChatBoxPad, l.boxWidth, kTypingBoxHeight,
                    kChatBoxPad, kTypingBoxColour);
      font.DrawScreenText(l.textX, f.typingAt + kTypingTextDrop, kTypingTextColour,
                          block->typedText, 0.0f, 0, sizeof block->typedText);
    }
    EndFrame();
  }

  // Every pixel the chat may reach: its box, its lines and the typing line.
  RECT ChatArea(const ChatFrame& f) const {
    const LONG right = std::min<LONG>(width, static_cast<LONG>(width / 2 + 12));
    const LONG bottom = std::min<LONG>(height, static_cast<LONG>(f.typingAt) + 50);
    return {0, 0, right, bottom};
  }

  // The picture on its own: the box's colour down to its bottom row, the
  // typing box and its text below it, the newest chat line in the box.
  void ExpectChatPicture(const BackBufferImage& image, const ChatFrame& f, TextFont& font) {
    const ChatLayout l(width);
    const uint32_t chatPanel = PanelOver(kChatBoxColour, kClear);
    const uint32_t typingPanel = PanelOver(kTypingBoxColour, kClear);
    // The box covers rows whose middle lies above its height and pad.
    const int boxBottom = static_cast<int>(std::ceil(f.box + kChatBoxPad - 0.5f)) - 1;
    EXPECT_NEAR(LastRowIn(image, l.probeX, chatPanel), boxBottom, 1) << "the chat box's bottom";
    if (!f.typing) {
      EXPECT_TRUE(ColourNear(image.At(l.probeX, boxBottom + 3), kClear))
          << "below the box: " << std::hex << image.At(l.probeX, boxBottom + 3);
    } else {
      // The typing box lies below the chat box, from its height and pad down.
      const int middle = static_cast<int>(f.typingAt + kChatBoxPad + kTypingBoxHeight * 0.5f);
      EXPECT_TRUE(ColourNear(image.At(l.probeX, middle), typingPanel))
          << "the typing box: " << std::hex << image.At(l.probeX, middle);
      const int textTop = static_cast<int>(f.typingAt + kTypingTextDrop);
      if (block->typedText[0] != 0) {
        EXPECT_GT(Count(image, int(l.textX), textTop, l.probeX,
                        textTop + int(font.LineHeight()), White),
                  10)
            << "the typed text, white in the typing box";
      }
    }
    // The newest line, once the box has room for it.
    const int linesBottom = static_cast<int>(f.linesBottom);
    if (linesBottom > font.LineHeight() + 2 && block->chatLines[0][0] != 0) {
      EXPECT_GT(Count(image, int(l.textX), linesBottom - int(font.LineHeight()), l.probeX,
                      linesBottom, Yellow),
                30)
          << "the newest chat line, yellow in the box";
    }
  }

  // An overlay frame, and the chat drawn operation by operation with `font`
  // from what it was given: both read back the same, and the picture is what
  // it must be. The frame, and what it drew.
  struct ComparedFrame {
    ChatFrame frame;
    BackBufferImage framed;
  };
  ComparedFrame CompareFrame(TextFont& font) {
    const ChatFrame f = OverlayFrame();
    const RECT area = ChatArea(f);
    BackBufferImage framed = ReadBackBufferArea(area);
    DrawChatAlone(font, f);
    const BackBufferImage alone = ReadBackBufferArea(area);
    EXPECT_EQ(PixelDifferences(framed, alone), "");
    ExpectChatPicture(alone, f, font);
    return {f, std::move(framed)};
  }

  UINT width = kWidth, height = kHeight;
  GuardedLinkBlock block;
  TestPlayerTable table;
};

// Every move of the chat is drawn where the layout puts it at every size: the
// box opening from two hundredths a frame at a time (its lines and the typing
// line move down with it each frame), lines arriving as it opens and once it
// has stopped, and typing, a character a frame.
TEST_F(OverlayPictures, ChatOpeningLinesArrivingAndTypingLookAsEachOperationAloneAtEverySize) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(s.label);
    ASSERT_EQ(ResetTo(s.width, s.height), D3D_OK);
    ASSERT_EQ(screenWidth, s.width);
    for (int i = 0; i < ChatLineCount; ++i) std::memset(block->chatLines[i], 0, ChatLineSize);
    for (int speaker = 1; speaker <= 3; ++speaker) ArriveChatLine(speaker);
    Type("");
    chatInputMode = 0;
    chatBoxHeight = 0.0f;
    const float limit = static_cast<float>(s.height / 6);
    int speaker = 4;
    std::string typed;
    struct Step {
      const char* label;
      int frames;  // 0: until the box has stopped growing, the last one compared
      std::function<void()> eachFrame;
    };
    const Step steps[] = {
        {"the chat box opening", 5, [] {}},
        {"a line arriving as it opens", 2, [&] { ArriveChatLine(speaker++); }},
        {"the chat line opened", 1, [&] { chatInputMode = 1; }},
        {"typing as it opens", 3, [&] { Type(typed += "gg "[typed.size() % 3]); }},
        {"the box growing to its height", 0, [] {}},
        {"a line arriving under the box at its height", 2, [&] { ArriveChatLine(speaker++); }},
        {"typing under it", 3, [&] { Type(typed += "wp "[typed.size() % 3]); }},
        {"the chat line closed", 1, [&] { chatInputMode = 0; }},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.label);
      if (step.frames == 0) {
        for (int frame = 0; frame < kMostOpeningFrames && chatBoxHeight + kChatBoxGrowth < limit;
             ++frame)
          OverlayFrame();
        CompareFrame(textFont);
        EXPECT_NEAR(chatBoxHeight, limit, kChatBoxGrowth) << "the box at its height";
        continue;
      }
      for (int frame = 0; frame < step.frames; ++frame) {
        SCOPED_TRACE(frame);
        step.eachFrame();
        CompareFrame(textFont);
      }
    }
  }
}

// The atlas built again at other measures, as for another font size: the
// texts that stayed the same, drawn in the frames after, are laid out by the
// new glyphs, exactly as a renderer made with those measures draws them.
TEST_F(OverlayPictures, TextsDrawnAfterTheAtlasIsBuiltAgainTakeItsNewMeasures) {
  struct Measures {
    const char* label;
    uint32_t pointSize, flags;
  };
  const Measures rebuilt[] = {{"14 points bold", 14, FONT_BOLD},
                              {"8 points", 8, 0},
                              {"back at 10 points bold", 10, FONT_BOLD}};
  for (const Size& s : {kSizes[0], kSizes[1]}) {
    SCOPED_TRACE(s.label);
    ASSERT_EQ(ResetTo(s.width, s.height), D3D_OK);
    for (int speaker = 1; speaker <= 4; ++speaker) ArriveChatLine(speaker);
    Type("typed before");
    chatInputMode = 1;
    chatBoxHeight = static_cast<float>(s.height / 6);  // at its height: nothing moves
    for (int frame = 0; frame < 3; ++frame) OverlayFrame();
    const float oldAdvance = textFont.Advance('e');
    for (const Measures& m : rebuilt) {
      SCOPED_TRACE(m.label);
      textFont.pointSize = m.pointSize;
      textFont.flags = m.flags;
      ASSERT_EQ(textFont.BuildGlyphAtlas(device), S_OK);
      ASSERT_EQ(textFont.CreateDeviceResources(), S_OK);
      TextFont fresh(textFont.faceName, m.pointSize, m.flags);
      ASSERT_EQ(fresh.BuildGlyphAtlas(device), S_OK);
      ASSERT_EQ(fresh.CreateDeviceResources(), S_OK);
      EXPECT_EQ(textFont.Advance('e'), fresh.Advance('e'));
      for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const ComparedFrame compared = CompareFrame(fresh);
        const ChatFrame& f = compared.frame;
        const BackBufferImage& framed = compared.framed;
        // The newest line ends where the new glyphs' measure says.
        TextExtent extent = {};
        fresh.MeasureText(block->chatLines[0], &extent, 0.0f, ChatLineSize);
        const ChatLayout l(width);
        int right = -1;
        const int bottom = static_cast<int>(f.linesBottom);
        for (int y = bottom - int(fresh.LineHeight()); y < bottom; ++y)
          for (int x = 0; x < l.probeX; ++x)
            if (Yellow(framed.At(x, y))) right = std::max(right, x);
        EXPECT_NEAR(right, l.textX + static_cast<float>(extent.width), fresh.Advance('e') + 2)
            << "the newest line's end, by the new measures";
      }
      if (m.pointSize != 10) {
        EXPECT_NE(fresh.Advance('e'), oldAdvance) << "measures that differ";
      }
      fresh.ReleaseDeviceResources();
      fresh.ReleaseTexture();
    }
  }
}

// A player who stands still while their health crosses a threshold of the
// bar's colours (green from 65, yellow from 30, red below), with as many bars
// before as after: the next frame shows the bar in its new colour, and the
// frames after keep it.
TEST_F(OverlayPictures, AStillPlayersBarTakesItsNewColourOnTheNextFrame) {
  const int32_t row = 1;
  std::memcpy(&block->tagRecords[0].playerIndex, &row, 4);
  std::snprintf(block->tagRecords[0].name, sizeof block->tagRecords[0].name, "Still");
  const int32_t end = -1;
  std::memcpy(&block->tagRecords[1].playerIndex, &end, 4);
  chatBoxHeight = ChatBoxHidden;
  // The host's camera: the tag's origin in the back buffer's middle.
  D3DMATRIX view = {}, projection = {};
  view._11 = view._22 = view._33 = view._44 = 1.0f;
  projection = view;
  projection._11 = 2.0f / 8.0f;
  projection._22 = 2.0f / 6.0f;
  enum Bar { kGreen, kYellow, kRed };
  struct Step {
    const char* label;
    float health;
    Bar bar;
  };
  const Step steps[] = {
      {"100: ten bars, green", 100.0f, kGreen},
      {"65: seven bars, green", 65.0f, kGreen},
      {"64.5: seven bars, yellow", 64.5f, kYellow},
      {"30: three bars, yellow", 30.0f, kYellow},
      {"29.5: three bars, red", 29.5f, kRed},
      {"30 again: yellow", 30.0f, kYellow},
      {"21: three bars, red", 21.0f, kRed},
      {"29: three bars, still red", 29.0f, kRed},
  };
  for (const Size& s : {kSizes[0], kSizes[1]}) {
    SCOPED_TRACE(s.label);
    ASSERT_EQ(ResetTo(s.width, s.height), D3D_OK);
    BeginFrame(kHostClear);
    DrawOverlay(device);  // redirects SetTransform: the host's matrices then reach the tags
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    const RECT area = {static_cast<LONG>(s.width / 4), static_cast<LONG>(s.height / 3),
                       static_cast<LONG>(s.width * 3 / 4), static_cast<LONG>(s.height * 2 / 3)};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.label);
      table.Place(1, 0.0f, 0.0f, 1.5f, step.health);
      for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        BeginFrame(kHostClear);
        EXPECT_EQ(DrawOverlay(device), D3D_OK);
        const BackBufferImage image = ReadBackBufferArea(area);
        const int all = int(image.width) - 1, rows = int(image.height);
        const int green = Count(image, 0, 0, all, rows, GreenBar);
        const int yellow = Count(image, 0, 0, all, rows, Yellow);
        const int red = Count(image, 0, 0, all, rows, RedBar);
        EXPECT_GT(std::max({green, yellow, red}), 20) << "a bar";
        EXPECT_EQ(green != 0, step.bar == kGreen) << green << " green pixels";
        EXPECT_EQ(yellow != 0, step.bar == kYellow) << yellow << " yellow pixels";
        EXPECT_EQ(red != 0, step.bar == kRed) << red << " red pixels";
      }
    }
  }
}
