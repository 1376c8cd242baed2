// The overlay drawn in one text frame looks exactly as it does drawn operation
// by operation, each with its own bracket: the same link block, drawn both
// ways on a real device, reads back the same bytes. The picture drawn
// operation by operation is checked on its own too, area by area, so that a
// fault both ways share cannot hide. And the frame draws as it should: the
// host's state read, not captured, boxes and texts that do not overlap drawn
// together, and no lock at all when a frame's text equals the previous
// frame's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "guarded_block.h"
#include "link/link_block.h"
#include "overlay/overlay_frame.h"
#include "text/frame_batch_places.h"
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

int captures = 0, locks = 0, discards = 0, draws = 0;
TextSlotRedirect* captureRedirect = nullptr;
TextSlotRedirect* lockRedirect = nullptr;
HRESULT STDMETHODCALLTYPE CountCapture(IDirect3DDevice8* d, DWORD token) {
  ++captures;
  return captureRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD)>()(d, token);
}
HRESULT STDMETHODCALLTYPE CountLock(IDirect3DVertexBuffer8* b, UINT offset, UINT size, BYTE** data,
                                    DWORD flags) {
  ++locks;
  if (flags & D3DLOCK_DISCARD) ++discards;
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
    if (!inOneFrame) textFont.frameVertexBuffer = nullptr;  // without its ring: operation by operation
    BeginFrame(kHostClear);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    captures = locks = discards = draws = 0;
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

// Frames a text that changed is drawn from outside the ring, its change's
// included, before it goes in: from constants where the device processes
// vertices in software, else one, from memory.
int FramesOutsideTheRing() {
  return textFont.constantTextShader != 0 ? static_cast<int>(FramesFromConstants) : 1;
}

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
      // The first frames draw the texts from constants (or the first from
      // memory), the next puts them in the ring, one that wraps it leaves the
      // batches before the wrap to the one after; from then on the same text
      // locks nothing.
      const int outside = FramesOutsideTheRing();
      for (int again = 0; again < outside + 3; ++again) {
        SCOPED_TRACE(again);
        const BackBufferImage framed = Draw(b, k, true);
        EXPECT_EQ(captures, 0) << "the host's values read, not captured";
        EXPECT_EQ(PixelDifferences(framed, alone), "");
        if (again > outside && &k == &kKeys[1] && &b != &kBlocks[2]) {
          // The chat box's and the typing line's boxes share no pixel with
          // the chat lines: one draw of both boxes, then one of all the text,
          // each made of the pieces of it that lie together in the ring. The
          // chat box and lines lay there from the frames before the chat line
          // opened; the typing box and typed text went in after them, each
          // alone: with the empty block the typing box right after the chat
          // box, with the typical block after the chat lines.
          EXPECT_EQ(draws, &b == &kBlocks[0] ? 1 : 5)
              << "the name tags, the chat box, the typing box, the chat lines, the typed text";
        }
      }
      EXPECT_EQ(locks, 0) << "the same text again is drawn from where it lies";
    }
  }
}

// A frame's pictures do not depend on what earlier frames left in the ring:
// text that changes every frame, enough to wrap the ring, still draws exactly
// as operation by operation.
TEST_F(FramePixels, ChangingTextAndAWrappingRingKeepThePicture) {
  const KeyCase& keys = kKeys[1];
  discards = 0;
  int framedDiscards = 0;
  for (int frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE(frame);
    BlockCase changing = kBlocks[2];
    changing.chatLineBytes -= 7 * static_cast<size_t>(frame);
    changing.messageBytes -= 50 * static_cast<size_t>(frame);
    changing.playerListBytes -= 50 * static_cast<size_t>(frame);
    const BackBufferImage alone = Draw(changing, keys, false);
    ExpectOwnPicture(alone, changing, keys);
    // Changed text is drawn from constants or memory; the same again goes
    // into the ring.
    for (int again = 0; again <= FramesOutsideTheRing(); ++again) {
      SCOPED_TRACE(again);
      const BackBufferImage framed = Draw(changing, keys, true);
      framedDiscards += discards;
      EXPECT_EQ(PixelDifferences(framed, alone), "");
    }
  }
  EXPECT_GE(framedDiscards, 1) << "the ring wrapped";
}

// A line typed a character a frame, the chat box opening, the players
// walking: text that changes every frame is drawn from memory (or
// constants) and locks nothing; once it stays the same for a frame (drawn
// from constants, once it has been drawn from there a while) it goes into
// the ring, once.
// What only moves (the chat box and its lines) goes into the ring the frame
// after it first moved and is drawn from there moved, locking nothing more.
TEST_F(FramePixels, TextChangingEveryFrameLocksNothing) {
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
    if (frame == 1) {
      EXPECT_GT(locks, 0) << "what moved goes into the ring as it lies";
    } else if (frame > 1) {
      EXPECT_EQ(locks, 0) << "changed text drawn from memory, moved text from the ring";
    }
  }
  const BackBufferImage settled = Draw(typing, opening, true);
  EXPECT_GT(locks, 0) << "the same again goes into the ring";
  EXPECT_EQ(PixelDifferences(Draw(typing, opening, true), settled), "");
  EXPECT_EQ(locks, 0) << "and is drawn from there";
  // Within a second of frames what is drawn moved goes back into the ring
  // where it now lies, and the frame is three draws again.
  int joiningLocks = 0;
  for (int quiet = 0; quiet < 60; ++quiet) {
    EXPECT_EQ(PixelDifferences(Draw(typing, opening, true), settled), "");
    joiningLocks += locks;
  }
  EXPECT_GT(joiningLocks, 0);
  EXPECT_EQ(PixelDifferences(Draw(typing, opening, true), settled), "");
  EXPECT_EQ(locks, 0);
  EXPECT_EQ(draws, 3) << "the name tags, the boxes, the chat lines with the typed text";

  // Typing on under a chat box that stays: the chat lines, drawn together
  // with the typed text until now, are drawn from where they lie, and the
  // typed text from memory (or constants). The third character typed is a
  // space, which adds no glyph: the typed text stays the same and, drawn from
  // memory, goes into the ring alone, drawn after the chat lines from where it
  // went; drawn from constants, it stays there a while longer.
  const bool constants = textFont.constantTextShader != 0;
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("typing on, frame " + std::to_string(frame));
    ++typing.typedCharacters;
    const BackBufferImage alone = Draw(typing, opening, false);
    ExpectOwnPicture(alone, typing, opening);
    EXPECT_EQ(PixelDifferences(Draw(typing, opening, true), alone), "");
    const bool space = frame == 2;
    EXPECT_EQ(locks != 0, space && !constants)
        << "the typed text from memory or constants, the rest from the ring";
    EXPECT_EQ(draws, 4) << "the typed text a draw of its own, from memory or from the ring";
  }
}

namespace {
D3DMATRIX MovedView(float x) {
  D3DMATRIX view = {};
  view._11 = view._22 = view._33 = view._44 = 1.0f;
  view._41 = x;
  return view;
}
}  // namespace

// Name tags that stand still go into the ring once and are drawn from there;
// a player who moves, a health that changes or a camera that moves gives the
// tags' new picture, never the one the ring holds.
TEST_F(FramePixels, NameTagsStandingStillAndMoving) {
  ForgetTextFrameVertices();  // nothing of an earlier test's frames to find
  const BlockCase& tags = kBlocks[1];
  const KeyCase& keys = kKeys[0];
  struct Step {
    const char* label;
    std::function<void()> make;
    bool locks;    // the tags go into the ring in this frame; else nothing is locked
    bool changed;  // the picture differs from the last frame's; else it is the same
  };
  const Step steps[] = {
      {"first frame: from memory", [] {}, false, true},
      {"standing still: into the ring", [] {}, true, false},
      {"standing still: from the ring", [] {}, false, false},
      {"one player a little to the right", [&] { table.Place(3, -1.2f, -2.4f, 1.5f, 93.8f); },
       false, true},
      {"standing there: into the ring", [] {}, true, false},
      {"a health of 22 for 94", [&] { table.Place(3, -1.2f, -2.4f, 1.5f, 22.0f); }, false, true},
      {"the same tags, the camera moved: into the ring, drawn where the camera puts them",
       [&] {
         const D3DMATRIX view = MovedView(0.45f);
         device->SetTransform(D3DTS_VIEW, &view);
       },
       true, true},
      {"and from there", [] {}, false, false},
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
