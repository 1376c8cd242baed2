// A client that rewrites a chat line, a byte at a time under the chat's busy
// flag, while the overlay draws frames. The busy flag is read once per frame,
// so a frame may read the line while it changes and show it half rewritten;
// but once the client stops, the frames after show the block as it now is,
// exactly as it looks drawn operation by operation.
//
// Whether a frame reads the line in the middle of a rewrite is up to the two
// threads' timing: each trial gives it one more chance. A frame that kept a
// rewrite's middle for later frames showed in some 5 to 12 trials in 100 on
// these machines, so the trials are many and the frames of each few (only the
// last frame drawn while the client writes matters to the frames after it).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "guarded_block.h"
#include "link/link_block.h"
#include "overlay/overlay_frame.h"
#include "overlay_test_support.h"
#include "../../standins/client/scenario_text.h"

namespace {
constexpr D3DCOLOR kHostClear = 0xFF506070;
constexpr float kFullChatBox = 103.52f;
// 32-bit code runs under an emulator on some of these machines, some twenty
// times slower: there a few trials only check that the frames come right,
// and keep the program within its time limit.
constexpr int kTrials = sizeof(void*) == 4 ? 5 : 150;
constexpr int kFramesWhileWriting = 2;  // the first while the client's thread starts
constexpr size_t kLineBytes = 40;
constexpr int kPause = 20;  // spins between rewrites: a whole text lies there most of the time

int YellowPixels(const BackBufferImage& image) {
  int n = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 420; ++x) {
      const uint32_t c = image.At(x, y);
      n += ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) < 120;
    }
  }
  return n;
}
}  // namespace

class ChatRewrite : public OverlayDeviceTest {
 protected:
  void DrawFrame(bool inOneFrame) {
    IDirect3DVertexBuffer8* ring = textFont.frameVertexBuffer;
    // Without its ring the overlay draws operation by operation.
    if (!inOneFrame) textFont.frameVertexBuffer = nullptr;
    BeginFrame(kHostClear);
    EXPECT_EQ(DrawOverlay(device), D3D_OK);
    textFont.frameVertexBuffer = ring;
  }
};

TEST_F(ChatRewrite, FramesAfterTheClientStopsShowTheChatAsItNowIs) {
  GuardedLinkBlock block;
  chatBoxHeight = kFullChatBox;
  for (int i = 0; i < ChatLineCount; ++i) {
    const std::string words =
        FillTo(Colour(0xFFFFD040) + "Runner_" + std::to_string(10 + i) + ": ", 50);
    std::memcpy(block->chatLines[i], words.data(), words.size());
  }
  // Two texts of the same length, one of two lines: the line's measure places
  // every line after it.
  const std::string texts[2] = {FillTo("Runner_20: one line ", kLineBytes),
                                FillTo("Runner_21:\ntwo lines ", kLineBytes)};
  char* line = block->chatLines[0];
  std::memset(line, 0, ChatLineSize);
  // The block as the client leaves it, with either text, drawn operation by operation.
  BackBufferImage alone[2];
  for (int t = 0; t < 2; ++t) {
    std::memcpy(line, texts[t].data(), kLineBytes);
    DrawFrame(false);
    alone[t] = ReadBackBuffer();
    EXPECT_GT(YellowPixels(alone[t]), 1000) << "the chat lines";
  }
  EXPECT_NE(PixelDifferences(alone[0], alone[1]), "") << "the two texts look different";

  int wrong = 0;
  long rewrites = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    std::atomic<bool> stop{false};
    std::atomic<long> written{0};
    std::thread client([&] {
      volatile char* bytes = line;
      for (long k = 0; !stop.load(std::memory_order_relaxed); ++k) {
        const std::string& next = texts[(k + trial) % 2];
        WriteShared(block->chatBusy, 1);
        for (size_t i = 0; i < kLineBytes; ++i) bytes[i] = next[i];
        WriteShared(block->chatBusy, 0);
        written.fetch_add(1, std::memory_order_relaxed);
        // The line stays as written for a while, as a client's lines do.
        for (int pause = 0; pause < kPause && !stop.load(std::memory_order_relaxed); ++pause)
          YieldProcessor();
      }
    });
    for (int frame = 0; frame < kFramesWhileWriting; ++frame) DrawFrame(true);
    stop = true;
    client.join();
    rewrites += written.load();
    const int now = std::memcmp(line, texts[1].data(), kLineBytes) == 0 ? 1 : 0;
    for (int frame = 0; frame < 2; ++frame) DrawFrame(true);
    if (!PixelDifferences(ReadBackBuffer(), alone[now]).empty()) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "trials whose frames went on showing a rewrite's middle, of " << kTrials;
  EXPECT_GT(rewrites, kTrials) << "the client rewrote the line during the frames";
}
