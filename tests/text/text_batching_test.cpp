// How many draw calls and buffer locks a text costs, counted at the device's
// own function table while real drawing goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text_device_test.h"
#include "guarded_block.h"
#include "text/text_font.h"
#include "text_slot_redirect.h"

namespace {
using namespace std::string_literals;

// Swaps counting functions into the device's draw slot and the font's vertex buffer lock and
// unlock slots, then draws real text and compares the tallies. A test hands its drawing to Count,
// which clears the tallies, installs the redirects and runs the drawing inside a frame; the
// counting functions note each call in file-level variables and pass it on to the original.
// Because that state is shared, Count has to start from zero each time. The last test needs no
// device and checks what a font without resources answers.
struct Draw {
  D3DPRIMITIVETYPE type;
  UINT primitives;
  bool operator==(const Draw&) const = default;
};
std::vector<Draw> draws;
int locks = 0, unlocks = 0;
// Count does not reset this, so a test that sets it must clear it again before the next one runs.
bool refuseLocks = false;
// These point at locals of Count and are valid only while it runs; the counting functions reach
// the original calls through them.
TextSlotRedirect* drawRedirect = nullptr;
TextSlotRedirect* lockRedirect = nullptr;
TextSlotRedirect* unlockRedirect = nullptr;

// The start vertex is passed on but not recorded, so the expectations depend on batch sizes and
// not on where in the buffer a batch lies.
HRESULT STDMETHODCALLTYPE CountDraw(IDirect3DDevice8* d, D3DPRIMITIVETYPE type, UINT start,
                                    UINT count) {
  draws.push_back({type, count});
  return drawRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, D3DPRIMITIVETYPE,
                                                             UINT, UINT)>()(d, type, start, count);
}
HRESULT STDMETHODCALLTYPE CountLock(IDirect3DVertexBuffer8* b, UINT offset, UINT size,
                                    BYTE** data, DWORD flags) {
  // Counted before the refusal, so a refused lock still shows in the tally.
  ++locks;
  if (refuseLocks) {
    *data = nullptr;
    return D3DERR_INVALIDCALL;
  }
  return lockRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DVertexBuffer8*, UINT, UINT,
                                                             BYTE**, DWORD)>()(b, offset, size,
                                                                               data, flags);
}
HRESULT STDMETHODCALLTYPE CountUnlock(IDirect3DVertexBuffer8* b) {
  ++unlocks;
  return unlockRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DVertexBuffer8*)>()(b);
}

class TextBatching : public FontDeviceTest {
 protected:
  // Runs `drawing` inside a frame with the draw and lock counters in place.
  template <typename F>
  void Count(F drawing) {
    draws.clear();
    locks = unlocks = 0;
    TextSlotRedirect d(device, kDrawPrimitiveSlot, reinterpret_cast<void*>(CountDraw));
    TextSlotRedirect l(font.vertexBuffer, kVertexBufferLockSlot, reinterpret_cast<void*>(CountLock));
    TextSlotRedirect u(font.vertexBuffer, kVertexBufferUnlockSlot,
                       reinterpret_cast<void*>(CountUnlock));
    // Must come before BeginFrame: from here on a draw or lock goes through these pointers.
    drawRedirect = &d, lockRedirect = &l, unlockRedirect = &u;
    BeginFrame();
    drawing();
    EndFrame();
  }
};

constexpr D3DPRIMITIVETYPE kList = D3DPT_TRIANGLELIST;

struct BatchCase {
  const char* label;
  bool world;
  std::string text;
  std::vector<Draw> expected;
  int locks;
};

TEST_F(TextBatching, GlyphsAreDrawnInBatchesThatFillTheBuffer) {
  // One control byte and four colour bytes. The s suffix keeps the zero bytes, which would end a
  // plain C string.
  const std::string escape = "\x01\x00\xFF\x00\xFF"s;
  // A glyph is two triangles, so 50 screen glyphs make 100 and 58 world glyphs make 116, the most
  // one batch holds. A full batch costs a second lock even when no glyph follows: 50 glyphs give
  // one draw and two locks, 51 give draws of 100 and 2 with the same two locks.
  const BatchCase cases[] = {
      {"50 screen glyphs: one batch inside the loop", false, std::string(50, 'A'),
       {{kList, 100}}, 2},
      {"51 screen glyphs: a second batch of one", false, std::string(51, 'A'),
       {{kList, 100}, {kList, 2}}, 2},
      {"spaces only: nothing drawn, one lock", false, "     ", {}, 1},
      {"screen escapes cost no draw", false, "ab" + escape + "cd", {{kList, 8}}, 1},
      {"127 takes a quad of no size", false, "\x7F", {{kList, 2}}, 1},
      {"58 world glyphs: one batch inside the loop", true, std::string(58, 'A'), {{kList, 116}}, 2},
      {"59 world glyphs: a second batch of one", true, std::string(59, 'A'),
       {{kList, 116}, {kList, 2}}, 2},
      {"world escapes cost no draw", true, "ab" + escape + "cd" + escape + "ef", {{kList, 12}}, 1},
      {"an escape first costs nothing", true, escape + "ab", {{kList, 4}}, 1},
      {"world text skips tabs", true, "a\tb", {{kList, 4}}, 1},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.label);
    Count([&] {
      if (c.world) {
        EXPECT_EQ(font.DrawWorldText(c.text.data(), 0, 1, 1, 1, 1, c.text.size()), S_OK);
      } else {
        EXPECT_EQ(font.DrawScreenText(0, 0, 0xFFFFFFFF, c.text.data(), 0, 0, c.text.size()), S_OK);
      }
    });
    EXPECT_EQ(draws, c.expected);
    EXPECT_EQ(locks, c.locks);
    // Each lock needs its unlock, also when nothing was drawn in between, as with spaces only.
    EXPECT_EQ(unlocks, c.locks);
  }
}

TEST_F(TextBatching, PanelsAreOneStripOfTwoTriangles) {
  Count([&] { EXPECT_EQ(font.DrawRect(100, 10, 50, 20, 2, 0xFF808080), S_OK); });
  EXPECT_EQ(draws, (std::vector<Draw>{{D3DPT_TRIANGLESTRIP, 2}}));
  // The panel's strip comes first, so the two glyphs (four triangles) land on top of it.
  Count([&] { EXPECT_EQ(font.DrawTextBox(100, 100, 2, 0xFF808080, 0xFFFFFFFF, "ab", 0), S_OK); });
  EXPECT_EQ(draws, (std::vector<Draw>{{D3DPT_TRIANGLESTRIP, 2}, {kList, 4}}));
}

TEST_F(TextBatching, ARefusedLockDrawsAndWritesNothing) {
  // The three calls still return S_OK. Each tries one lock and gives up, which makes three locks,
  // no unlock and no draw; the escape inside the world text adds no lock.
  refuseLocks = true;
  Count([&] {
    EXPECT_EQ(font.DrawScreenText(0, 0, 0xFFFFFFFF, "abc", 0, 0), S_OK);
    EXPECT_EQ(font.DrawWorldText("ab\x01\x10\x20\x30\x40" "cd", 0, 1, 1, 1, 1), S_OK);
    EXPECT_EQ(font.DrawRect(100, 10, 50, 20, 2, 0xFF808080), S_OK);
  });
  refuseLocks = false;
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(locks, 3);
  EXPECT_EQ(unlocks, 0) << "nothing was locked";
}

// Text in the last bytes before an inaccessible page, cut inside an escape.
TEST_F(TextBatching, DrawingStopsAtTheEndOfTheTextsStorage) {
  GuardedLinkBlock guarded;
  const char bytes[] = {'a', 'b', '\x01', '\x10', '\x20'};
  // Placed so that the byte after the cut escape is the first one on the inaccessible page.
  char* text = reinterpret_cast<char*>(guarded.bytes() + LinkBlockSize - sizeof(bytes));
  std::memcpy(text, bytes, sizeof(bytes));
  Count([&] {
    EXPECT_EQ(font.DrawScreenText(0, 0, 0xFFFFFFFF, text, 0, 0, sizeof(bytes)), S_OK);
    EXPECT_EQ(font.DrawWorldText(text, DRAW_CENTRED, 1, 1, 1, 1, sizeof(bytes)), S_OK);
    EXPECT_EQ(font.DrawTextBox(100, 100, 2, 0xFF808080, 0xFFFFFFFF, text, 0, sizeof(bytes)), S_OK);
  });
  // Only a and b are drawn, four triangles per text; the third entry is the text box's panel.
  EXPECT_EQ(draws, (std::vector<Draw>{{kList, 4}, {kList, 4}, {D3DPT_TRIANGLESTRIP, 2},
                                      {kList, 4}}));
}

// Without an atlas, creating device resources fails as well, while both releases succeed with
// nothing to release.
TEST(TextWithoutDevice, DrawingRefusesWithoutResources) {
  TextFont font("Arial", 10, FONT_BOLD);
  EXPECT_EQ(font.DrawScreenText(0, 0, 0xFFFFFFFF, "a", 0, 0), E_FAIL);
  EXPECT_EQ(font.DrawWorldText("a", 0, 1, 1, 1, 1), E_FAIL);
  EXPECT_EQ(font.DrawRect(0, 0, 1, 1, 0, 0xFFFFFFFF), E_FAIL);
  EXPECT_EQ(font.DrawTextBox(0, 0, 0, 0, 0, "a", 0), E_FAIL);
  EXPECT_EQ(font.CreateDeviceResources(), E_FAIL);
  EXPECT_EQ(font.ReleaseDeviceResources(), S_OK);
  EXPECT_EQ(font.ReleaseTexture(), S_OK);
}
}  // namespace
