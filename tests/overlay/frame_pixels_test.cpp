// The overlay drawn in one text frame looks exactly as it does drawn operation
// by operation, each with its own bracket: the same link block, drawn both
// ways on a real device, reads back the same bytes. The picture drawn
// operation by operation is checked on its own too, area by area, so that a
// fault both ways share cannot hide. And the frame draws as it should: the
// host's state read, not captured, boxes and texts that do not overlap drawn
// together, one lock of the frame's buffer when anything drawn changed, and
// none at all when a frame draws what the previous one drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "guarded_block.h"
#include "link/link_block.h"
#include "overlay/overlay_frame.h"
#include "text/text_frame.h"
#include "overlay_test_support.h"
#include "draw_counter.h"
#include "text_slot_redirect.h"
#include "../../standins/client/scenario_text.h"

namespace {
constexpr int kCaptureStateBlockSlot = 55;
constexpr D3DCOLOR kHostClear = 0xFF506070;
constexpr float kFullChatBox = 103.52f;

void Put(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size));
}

// What the client has written into the block, and how many players stand near.
struct BlockCase {
  const char* label;
  int tags;
  size_t chatLineBytes;  // 0: no chat lines
  size_t typedCharacters;
  size_t messageBytes;   // 0: no message
  size_t playerListBytes;
};
const BlockCase kBlocks[] = {
    {"empty block", 0, 0, 0, 0, 0},
    {"typical block", 8, 70, 40, 0, 0},
    {"full block", 32, 149, 126, 2043, 2070},
};

// The overlay state the player's keys leave.
struct KeyCase {
  const char* label;
  int32_t nameTagsShown;
  int32_t scoreboardHeld;
  int32_t chatInputMode;
  float chatBoxHeight;
};
const KeyCase kKeys[] = {
    {"no key", 1, 0, 0, kFullChatBox},
    {"chat line open", 1, 0, 1, kFullChatBox},
    {"player list held", 1, 1, 0, kFullChatBox},
    {"name tags toggled off", 0, 0, 0, kFullChatBox},
    {"chat box hidden, chat line open", 1, 0, 1, ChatBoxHidden},
    {"chat box opening", 1, 0, 0, 0.0f},
    {"every key", 0, 1, 2, ChatBoxHidden},
};

int captures = 0, locks = 0, draws = 0;
UINT lockedBytes = 0;
TextSlotRedirect* captureRedirect = nullptr;
TextSlotRedirect* lockRedirect = nullptr;
HRESULT STDMETHODCALLTYPE CountCapture(IDirect3DDevice8* d, DWORD token) {
  ++captures;
  return captureRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD)>()(d, token);
}
HRESULT STDMETHODCALLTYPE CountLock(IDirect3DVertexBuffer8* b, UINT offset, UINT size, BYTE** data,
                                    DWORD flags) {
  ++locks;
  lockedBytes += size;
  return lockRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DVertexBuffer8*, UINT, UINT,
                                                             BYTE**, DWORD)>()(b, offset, size,
                                                                               data, flags);
}

// A part of the screen, and the pixels in it that pass a test of colour.
struct Area {
  int left, top, right, bottom;  // right, bottom exclusive
};
int Count(const BackBufferImage& image, const Area& a, bool (*test)(uint32_t)) {
  int n = 0;
  for (int y = std::max(a.top, 0); y < a.bottom && y < int(image.height); ++y) {
    for (int x = std::max(a.left, 0); x < a.right && x < int(image.width); ++x)
      n += test(image.At(x, y));
  }
  return n;
}
int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
int Green(uint32_t c) { return int((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return int(c & 0xFF); }
bool Yellow(uint32_t c) { return Red(c) > 180 && Green(c) > 150 && Blue(c) < 120; }
// Text of full alpha: only the chat lines' words after their white escape.
bool White(uint32_t c) { return Red(c) > 220 && Green(c) > 220 && Blue(c) > 220; }
// Grey to white: text drawn with some transparency, over a darkened box.
bool Light(uint32_t c) {
  const int low = std::min({Red(c), Green(c), Blue(c)});
  const int high = std::max({Red(c), Green(c), Blue(c)});
  return low > 140 && high - low < 40;
}
bool Greenish(uint32_t c) { return Green(c) > Red(c) + 30 && Green(c) > Blue(c) + 20; }

// The picture on its own, area by area, as the block and the keys say it
// must look. The name tags' rows lie at y 60 to 110, 220 to 270, 380 to 430
// and 540 to 590; the areas keep out of them, and out of one another:
//  - the chat lines in their colours (names in the yellow of their first
//    escape, the words after in the white of the second);
//  - the typing box green, with the typed text in it, left of where the
//    centred message's box may reach;
//  - the centred message, left of the player list;
//  - the player list, whose last line (the full block's list ends in one
//    long line) crosses the whole screen near its foot.
void ExpectOwnPicture(const BackBufferImage& image, const BlockCase& b, const KeyCase& k) {
  const int h = static_cast<int>(k.chatBoxHeight);
  if (b.chatLineBytes && k.chatBoxHeight >= kFullChatBox) {
    const Area chat = {12, 0, 405, 55};
    EXPECT_GT(Count(image, chat, Yellow), 100) << "chat lines: names in yellow";
    EXPECT_GT(Count(image, chat, White), 100) << "chat lines: words in white, as their escapes say";
  }
  const Area typing = {15, h + 13, 140, h + 37};
  if (k.chatInputMode != 0) {
    const int pixels = (typing.right - typing.left) * (typing.bottom - typing.top);
    EXPECT_GT(Count(image, typing, Greenish), pixels / 2) << "the typing box, green";
    if (b.typedCharacters) {
      EXPECT_GT(Count(image, typing, White), 30) << "the typed text";
    }
  } else {
    EXPECT_EQ(Count(image, typing, Greenish), 0) << "no typing box with the chat line closed";
  }
  const Area message = {160, 280, 300, 370};
  if (b.messageBytes) {
    EXPECT_GT(Count(image, message, Light), 100) << "the centred message";
  } else {
    EXPECT_EQ(Count(image, message, Light), 0) << "no message";
  }
  const Area listFoot = {0, 450, 800, 600};
  if (b.playerListBytes && k.scoreboardHeld) {
    EXPECT_GT(Count(image, listFoot, Yellow), 300) << "the player list";
  } else {
    EXPECT_EQ(Count(image, listFoot, Yellow), 0) << "no player list";
  }
}

}  // namespace

class FramePixels : public OverlayDeviceTest {
 protected:
  void SetUp() override {
    OverlayDeviceTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(textFont.frameVertexBuffer, nullptr);
    HostVersion.playerTableAddress = table.Address();
    table.Place(0, 0.0f, 0.0f, 0.0f);
    // 32 players on a grid in front of an identity camera, tags overlapping.
    for (int k = 0; k < TagRecordCount; ++k)
      table.Place(k + 1, -3.5f + static_cast<float>(k % 8), -2.4f + 1.6f * static_cast<float>(k / 8),
                  1.5f, 100.0f - 3.1f * static_cast<float>(k));
    // The first frame redirects SetTransform; the host's matrices then reach the tags.
    BeginFrame(kHostClear);
    DrawOverlay(device);
    D3DMATRIX view = {}, world = {}, projection = {};
    view._11 = view._22 = view._33 = view._44 = 1.0f;
    world = view;
    projection._11 = 2.0f / 8.0f;
    projection._22 = 2.0f / 6.0f;
    projection._33 = 1.0f;
    projection._44 = 1.0f;
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_WORLD, &world);
  }

  void Fill(const BlockCase& c) {
    std::memset(block.bytes(), 0, LinkBlockSize);
    for (int k = 0; k < TagRecordCount; ++k) {
      TagRecord& r = block->tagRecords[k];
      const int32_t row = k < c.tags ? k + 1 : -1;
      std::memcpy(&r.playerIndex, &row, 4);
      std::snprintf(r.name, sizeof r.name, k % 2 ? "Runner_%02d_xy" : "R%d", k + 1);
      if (k >= c.tags) break;
    }
    for (int i = 0; c.chatLineBytes && i < ChatLineCount; ++i) {
      std::string line = Colour(0xFFFFD040) + "Runner_" + std::to_string(10 + i) + ": " +
                         Colour(0xFFFFFFFF) + "gg " + (i % 3 ? "" : Colour(0xFF40FF40));
      Put(block->chatLines[i], ChatLineSize, FillTo(line, c.chatLineBytes));
    }
    std::string typed;
    for (size_t i = 0; typed.size() < c.typedCharacters; ++i) typed += "abcdefghij klmnop "[i % 18];
    Put(block->typedText, sizeof block->typedText, typed);
    block->typingPrefix[0] = '>';
    block->typingPrefix[1] = ' ';
    const uint32_t start = VisibleStartValue(block->typedText);
    std::memcpy(&block->typingVisibleStart, &start, 4);
    if (c.messageBytes)
      Put(block->messageText, sizeof block->messageText,
          FillTo(std::string(1, '\x02') + "Round 7 of 9: ", c.messageBytes));
    std::string list = "Player\tScore\tPing\n";
    for (int i = 1; i <= 32; ++i) list += "Runner_" + std::to_string(i) + "\t" + std::to_string(40 - i) + "\t" + std::to_string(20 + 7 * i) + "\n";
    if (c.playerListBytes) Put(block->playerListText, sizeof block->playerListText, FillTo(list, c.playerListBytes));
  }

  // One frame of the overlay over a host state a game might leave: the block
  // filled anew (a message is re-flowed in place), the keys' state set.
  BackBufferImage Draw(const BlockCase& blockCase, const KeyCase& keys, bool inOneFrame) {
    Fill(blockCase);
    nameTagsShown = keys.nameTagsShown;
    scoreboardHeld = keys.scoreboardHeld;
    chatInputMode = keys.chatInputMode;
    chatBoxHeight = keys.chatBoxHeight;
    IDirect3DVertexBuffer8* ring = textFont.frameVertexBuffer;
    if (!inOneFrame) textFont.frameVertexBuffer = nullptr;  // without its buffer: operation by operation
    BeginFrame(kHostClear);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    captures = locks = draws = 0;
    lockedBytes = 0;
    {
      TextSlotRedirect c(device, kCaptureStateBlockSlot, reinterpret_cast<void*>(CountCapture));
      TextSlotRedirect l(ring, kVertexBufferLockSlot, reinterpret_cast<void*>(CountLock));
      DrawCounter counter(device);
      captureRedirect = &c, lockRedirect = &l;
      EXPECT_EQ(DrawOverlay(device), D3D_OK);
      draws = counter.Draws();
    }
    textFont.frameVertexBuffer = ring;
    return ReadBackBuffer();
  }

  GuardedLinkBlock block;
  TestPlayerTable table;
};

TEST_F(FramePixels, OneFrameDrawsEveryBlockAndKeyStateExactlyAsOperationByOperation) {
  for (const BlockCase& b : kBlocks) {
    for (const KeyCase& k : kKeys) {
      SCOPED_TRACE(std::string(b.label) + ", " + k.label);
      const BackBufferImage alone = Draw(b, k, false);
      ExpectOwnPicture(alone, b, k);
      const int captureAlone = captures;
      if (b.tags > 0 || k.scoreboardHeld) {
        EXPECT_GT(captureAlone, 1) << "drawn operation by operation, each with its own bracket";
      }
      // The first frame writes the frame's buffer once; the same again locks nothing.
      for (int again = 0; again < 3; ++again) {
        SCOPED_TRACE(again);
        const BackBufferImage framed = Draw(b, k, true);
        EXPECT_EQ(captures, 0) << "the host's values read, not captured";
        EXPECT_EQ(PixelDifferences(framed, alone), "");
        EXPECT_LE(locks, again == 0 ? 1 : 0);
        if (&k == &kKeys[1] && &b != &kBlocks[2]) {
          // The chat box's and the typing line's boxes share no pixel with
          // the chat lines: one draw of both boxes, one of the chat lines,
          // and the typed text's own.
          EXPECT_EQ(draws, &b == &kBlocks[0] ? 1 : 4)
              << "the name tags, both boxes, the chat lines, the typed text";
        }
      }
    }
  }
}

// Text that changes every frame, the full block's: each frame's picture is
// exactly that of the operations drawn one by one, written with one lock,
// whatever the frames before left in the buffer.
TEST_F(FramePixels, TextChangingEveryFrameKeepsThePicture) {
  const KeyCase& keys = kKeys[1];
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    BlockCase changing = kBlocks[2];
    changing.chatLineBytes -= 7 * static_cast<size_t>(frame);
    changing.messageBytes -= 50 * static_cast<size_t>(frame);
    changing.playerListBytes -= 50 * static_cast<size_t>(frame);
    const BackBufferImage alone = Draw(changing, keys, false);
    ExpectOwnPicture(alone, changing, keys);
    const BackBufferImage framed = Draw(changing, keys, true);
    EXPECT_EQ(PixelDifferences(framed, alone), "");
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(PixelDifferences(Draw(changing, keys, true), alone), "") << "the same again";
    EXPECT_EQ(locks, 0);
  }
}

// A line typed a character a frame, the chat box opening, the players
// walking: each frame that changes locks the frame's buffer once, and once
// nothing changes, nothing is locked. A space typed adds no glyph: that
// frame draws what the last one drew, and locks nothing.
TEST_F(FramePixels, TextChangingEveryFrameLocksOnceAFrame) {
  KeyCase opening = kKeys[1];
  BlockCase typing = kBlocks[1];
  for (int frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE(frame);
    typing.typedCharacters = 10 + static_cast<size_t>(frame);
    opening.chatBoxHeight = 0.02f + 4.5f * static_cast<float>(frame);
    for (int k = 0; k < typing.tags; ++k)
      table.Place(k + 1, -3.5f + static_cast<float>(k) + 0.07f * static_cast<float>(frame), -2.4f,
                  1.5f, 100.0f - 3.1f * static_cast<float>(k));
    const BackBufferImage alone = Draw(typing, opening, false);
    ExpectOwnPicture(alone, typing, opening);
    const BackBufferImage framed = Draw(typing, opening, true);
    EXPECT_EQ(PixelDifferences(framed, alone), "");
    EXPECT_EQ(locks, 1);
  }
  const BackBufferImage settled = Draw(typing, opening, true);
  EXPECT_EQ(locks, 0) << "the frame before drew the same";
  EXPECT_EQ(draws, 4) << "the name tags, the boxes, the chat lines, the typed text";
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("typing on, frame " + std::to_string(frame));
    ++typing.typedCharacters;
    const BackBufferImage alone = Draw(typing, opening, false);
    ExpectOwnPicture(alone, typing, opening);
    EXPECT_EQ(PixelDifferences(Draw(typing, opening, true), alone), "");
    const bool space = frame == 2;
    EXPECT_EQ(locks, space ? 0 : 1) << "a space adds no glyph";
    // The typed text's own draw alone is written again: its glyphs and the
    // prompt's, four corners each, not the chat lines' or the name tags'.
    EXPECT_EQ(lockedBytes == 0, space);
    EXPECT_LE(lockedBytes, (typing.typedCharacters + 2) * QuadCornerVertices * sizeof(ScreenVertex));
    EXPECT_EQ(draws, 4);
  }
  EXPECT_NE(PixelDifferences(Draw(typing, opening, true), settled), "") << "the typed text grew";
}

namespace {
D3DMATRIX MovedView(float x) {
  D3DMATRIX view = {};
  view._11 = view._22 = view._33 = view._44 = 1.0f;
  view._41 = x;
  return view;
}
}  // namespace

// Name tags that stand still are written into the frame's buffer once and
// drawn from there; a player who moves, a health that changes or a camera
// that moves gives the tags' new picture, never the one the buffer holds.
TEST_F(FramePixels, NameTagsStandingStillAndMoving) {
  ForgetTextFrameVertices();  // nothing of an earlier test's frames to find
  const BlockCase& tags = kBlocks[1];
  const KeyCase& keys = kKeys[0];
  struct Step {
    const char* label;
    std::function<void()> make;
    bool locks;    // the tags are written in this frame; else nothing is locked
    bool changed;  // the picture differs from the last frame's; else it is the same
  };
  const Step steps[] = {
      {"first frame", [] {}, true, true},
      {"standing still", [] {}, false, false},
      {"standing still again", [] {}, false, false},
      {"one player a little to the right", [&] { table.Place(3, -1.2f, -2.4f, 1.5f, 93.8f); },
       true, true},
      {"standing there", [] {}, false, false},
      {"a health of 22 for 94", [&] { table.Place(3, -1.2f, -2.4f, 1.5f, 22.0f); }, true, true},
      {"the same tags, the camera moved: drawn where the camera puts them",
       [&] {
         const D3DMATRIX view = MovedView(0.45f);
         device->SetTransform(D3DTS_VIEW, &view);
       },
       true, true},
      {"and again", [] {}, false, false},
  };
  BackBufferImage previous;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.make();
    const BackBufferImage alone = Draw(tags, keys, false);
    ExpectOwnPicture(alone, tags, keys);
    const BackBufferImage framed = Draw(tags, keys, true);
    EXPECT_EQ(PixelDifferences(framed, alone), "");
    if (step.locks) {
      EXPECT_GT(locks, 0);
    } else {
      EXPECT_EQ(locks, 0);
    }
    if (!previous.pixels.empty()) {
      EXPECT_EQ(PixelDifferences(framed, previous).empty(), !step.changed);
    }
    previous = framed;
  }
}
