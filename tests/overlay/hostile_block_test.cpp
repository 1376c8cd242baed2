// The client writes the link block from another process whenever it likes:
// frames drawn while it scribbles must neither crash nor read past the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "guarded_block.h"
#include "link/link_block.h"
#include "overlay/overlay_frame.h"
#include "overlay_test_support.h"

namespace {
struct Scribbler {
  unsigned char* bytes;
  uint32_t state = 0x9E3779B9;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }

  // A text field filled to its end with characters and no NUL, with a colour
  // escape cut short by the field's end.
  void FillToEnd(size_t offset, size_t size) {
    for (size_t i = 0; i < size; ++i) bytes[offset + i] = static_cast<unsigned char>(32 + Next() % 95);
    size_t cut = 1 + Next() % 4;  // 1 to 4 bytes before the end
    bytes[offset + size - cut] = 0x01;
    if (Next() % 2) bytes[offset] = 0x02;
  }

  void PutWord(size_t offset, uint32_t v) { std::memcpy(bytes + offset, &v, 4); }

  void Round() {
    switch (Next() % 4) {
      case 0:  // random bytes everywhere
        for (size_t i = 0; i < LinkBlockSize; i += 4) {
          uint32_t v = Next();
          std::memcpy(bytes + i, &v, std::min<size_t>(4, LinkBlockSize - i));
        }
        break;
      case 1:  // every text to its end, no NUL, escapes at the ends
        FillToEnd(offsetof(LinkBlock, playerListText), sizeof(LinkBlock::playerListText));
        FillToEnd(offsetof(LinkBlock, messageText), sizeof(LinkBlock::messageText));
        for (int i = 0; i < ChatLineCount; ++i)
          FillToEnd(offsetof(LinkBlock, chatLines) + ChatLineSize * i, ChatLineSize);
        FillToEnd(offsetof(LinkBlock, typingPrefix), TypingLineCapacity);
        for (int k = 0; k < TagRecordCount; ++k) {
          size_t at = offsetof(LinkBlock, tagRecords) + sizeof(TagRecord) * k;
          PutWord(at, 1 + Next() % 33);
          FillToEnd(at + 4, sizeof(TagRecord::name));
        }
        break;
      case 2:  // flags clear, so every section is drawn
        for (size_t flag : {offsetof(LinkBlock, playerListBusy), offsetof(LinkBlock, messageBusy),
                            offsetof(LinkBlock, tagsBusy), offsetof(LinkBlock, chatBusy)})
          PutWord(flag, Next() % 3 == 0 ? Next() : 0);
        break;
      default: {  // the visible start anywhere near the typed text or anywhere at all
        uintptr_t typed = reinterpret_cast<uintptr_t>(bytes) + offsetof(LinkBlock, typedText);
        uint32_t v = Next() % 2 ? static_cast<uint32_t>(typed - 64 + Next() % 256) : Next();
        PutWord(offsetof(LinkBlock, typingVisibleStart), v);
        break;
      }
    }
  }
};
}  // namespace

class HostileBlock : public OverlayDeviceTest {};

TEST_F(HostileBlock, FramesSurviveAClientThatRewritesTheBlockWithoutPause) {
  GuardedLinkBlock block;
  TestPlayerTable table;
  HostVersion.playerTableAddress = table.Address();
  for (int row = 0; row < TestPlayerTable::kRows; ++row)
    table.Place(row, static_cast<float>(row), 1.0f, 0.0f, row % 2 ? 1e9f : -5.0f);
  D3DMATRIX view = {};
  view._11 = view._22 = view._33 = view._44 = 1.0f;
  nameTagsShown = 1;
  scoreboardHeld = 1;
  chatInputMode = 1;
  chatBoxHeight = 50.0f;

  std::atomic<bool> stop{false};
  std::atomic<long> rounds{0};
  std::thread client([&] {
    Scribbler s{block.bytes()};
    while (!stop.load(std::memory_order_relaxed)) {
      s.Round();
      rounds.fetch_add(1, std::memory_order_relaxed);
    }
  });

  const auto start = std::chrono::steady_clock::now();
  int frames = 0;
  while (frames < 8 || std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
    BeginFrame();
    if (frames == 1) device->SetTransform(D3DTS_VIEW, &view);  // through the redirected slot
    EXPECT_EQ(DrawOverlay(device), D3D_OK);
    ++frames;
  }
  stop = true;
  client.join();
  EXPECT_GT(rounds.load(), 100) << "the client kept writing during the frames";
  RecordProperty("frames", frames);
}
