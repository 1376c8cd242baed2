// Inside the overlay frame an operation given what it was given in the last
// frame takes the quads it made then, and world text is placed in world space
// by the renderer. Neither may show: every frame here, however its texts and
// matrices changed since the last, reads back exactly what the same
// operations draw one by one, and each picture is checked on its own too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "call_counter.h"
#include "device_state_snapshot.h"
#include "page_turn_rewrite.h"
#include "text_device_test.h"
#include "text_slot_redirect.h"
#include "text/frame_batch_places.h"
#include "text/frame_draw_shape.h"
#include "text/text_device.h"
#include "text/text_frame.h"

namespace {
constexpr D3DCOLOR kBackground = 0xFF203040;
constexpr D3DCOLOR kYellow = 0xC8FFFF00;

D3DMATRIX Identity() {
  D3DMATRIX m = {};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// An identity view and a projection of ten pixels a world unit about the
// target's middle; returns the projection.
D3DMATRIX SetTenPixelsAWorldUnit(IDirect3DDevice8* device) {
  D3DMATRIX view = Identity(), projection = Identity();
  projection._11 = 2.0f / 80.0f;
  projection._22 = 2.0f / 60.0f;
  projection._43 = 0.5f;
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  return projection;
}

int Drawn(const BackBufferImage& image, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += !ColourNear(image.At(x, y), kBackground & 0xFFFFFF, 2);
  return n;
}

class FrameRepeats : public FontDeviceTest {
 protected:
  // One frame of `draw`, operation by operation or inside one overlay frame.
  template <typename F>
  BackBufferImage Draw(bool inOneFrame, F draw) {
    BeginFrame(kBackground);
    if (inOneFrame) {
      EXPECT_TRUE(OpenTextFrame(font));
    }
    draw();
    if (inOneFrame) CloseTextFrame();
    EndFrame();
    return ReadBackBuffer();
  }

  // Draws `draw` both ways and expects the same picture; returns it.
  template <typename F>
  BackBufferImage Compare(F draw) {
    const BackBufferImage alone = Draw(false, draw);
    const BackBufferImage framed = Draw(true, draw);
    EXPECT_EQ(PixelDifferences(framed, alone), "");
    return alone;
  }
};

// Texts in the frame's order, changed between frames in the ways that must
// make an operation lay its text out again, and in ways that must not.
TEST_F(FrameRepeats, ChangedTextsAreLaidOutAgainAndUnchangedOnesAreNot) {
  // Three lines in storages of their own; a line may lack its NUL.
  char lines[3][40];
  auto put = [&](int i, const std::string& text) {
    std::memset(lines[i], 0, sizeof lines[i]);
    std::memcpy(lines[i], text.data(), std::min(text.size(), sizeof lines[i]));
  };
  const std::string escape = std::string("\x01\x00\x80\xff\xc8", 5);  // blue 0, green 128, red 255
  put(0, "first line " + escape + "in orange");
  put(1, "second line");
  put(2, "third line, the last");
  size_t storage[3] = {sizeof lines[0], sizeof lines[1], sizeof lines[2]};
  D3DCOLOR textColour = kYellow;
  TextExtent extent = {};
  auto draw = [&] {
    for (int i = 0; i < 3; ++i) {
      font.MeasureText(lines[i], &extent, 0.0f, storage[i]);
      font.DrawTextBox(400, 100.0f + 120.0f * static_cast<float>(i) + static_cast<float>(extent.height),
                       4, 0x80000000, textColour, lines[i], 0, storage[i]);
    }
  };
  struct Change {
    const char* label;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"nothing changed", [] {}},
      // The later lines' quads then lie further on than where they were.
      {"as many bytes, more glyphs: the first line's spaces become underscores", [&] {
         std::replace(lines[0], lines[0] + sizeof lines[0], ' ', '_');
       }},
      {"the last character of the second line", [&] { lines[1][10] = 'D'; }},
      {"a character where the second line's NUL was", [&] { lines[1][11] = 'E'; }},
      {"only the text's colour", [&] { textColour = 0xC840C0FF; }},
      {"a colour byte of the escape, a NUL before", [&] { lines[0][13] = '\x40'; }},
      {"bytes after the end of a line, which nothing reads", [&] { lines[2][30] = 'x'; }},
      {"the first line longer: the later ones lie further on", [&] { put(0, "first line, now a good deal longer"); }},
      {"the first line shorter", [&] { put(0, "1st"); }},
      {"the second line's NUL gone: it runs to its storage's end",
       [&] { std::memset(lines[1], 'n', sizeof lines[1]); }},
      {"the second line's storage cut short", [&] { storage[1] = 7; }},
      {"the storage cut inside the first line's escape", [&] {
         put(0, "ab" + escape);
         storage[0] = 5;
       }},
      {"nothing changed again", [] {}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    change.make();
    const BackBufferImage picture = Compare(draw);
    for (int i = 0; i < 3; ++i)
      EXPECT_GT(Drawn(picture, 300, 90 + 120 * i, 500, 160 + 120 * i), 200) << "box " << i;
    // The same again: this time every operation repeats.
    EXPECT_EQ(PixelDifferences(Draw(true, draw), picture), "");
  }
}

// More glyphs than a frame keeps laid out: the frame still draws every one.
TEST_F(FrameRepeats, AFrameOfMoreGlyphsThanItKeepsDrawsThemAll) {
  std::string text;
  while (text.size() < 20000) text += "ilil ";
  auto draw = [&] {
    font.DrawScreenText(0, 0, kYellow, text.c_str(), 790.0f, 0);
    font.DrawRect(400, 560, 100, 20, 0, 0xC8FF0000);
    font.DrawScreenText(300, 565, kYellow, "after them all", 0, 0);
  };
  const BackBufferImage picture = Compare(draw);
  EXPECT_GT(Drawn(picture, 0, 0, 800, 40), 5000) << "the long text from its start";
  EXPECT_GT(Drawn(picture, 300, 560, 500, 585), 1000) << "what comes after it";
  SCOPED_TRACE("again");
  EXPECT_EQ(PixelDifferences(Draw(true, draw), picture), "");
}

// Panels and texts drawn the same way join one draw when nothing drawn
// between them shares a pixel with what joins; where something does, the
// order stays as drawn. Half-transparent colours over one another show any
// order that changed.
TEST_F(FrameRepeats, ThingsDrawnTheSameWayJoinOnlyWhereTheOrderCannotShow) {
  struct Layout {
    const char* label;
    float secondPanelY;  // under the first text's glyphs, or apart from them
    float secondTextY;   // over the second panel, or apart from it
    int draws;
  };
  // The first panel at y 100 to 140 with its text over it at y 110.
  const Layout layouts[] = {
      {"all apart: the panels one draw, the texts another", 300, 500, 2},
      {"the second panel over the first text", 108, 500, 3},
      {"the second text over the second panel, still after it", 300, 305, 2},
      {"both: nothing joins", 108, 112, 4},
      {"the second panel touching the first text's cells", 125.5f, 500, 3},
      {"the second panel two pixels below them", 127.5f, 500, 2},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.label);
    auto draw = [&] {
      font.DrawRect(200, 100, 200, 40, 0, 0x90C04080);
      font.DrawScreenText(120, 110, 0xA040C0FF, "Overlapping words", 0, 0);
      font.DrawRect(250, layout.secondPanelY, 200, 30, 0, 0x9060A0C0);
      font.DrawScreenText(160, layout.secondTextY, 0xB0FFD040, "Second words", 0, 0);
    };
    // After a frame that drew nothing every piece is new: the layout's first
    // frame draws from memory, and the next puts each draw's pieces in the
    // ring together, where they are drawn from as one.
    Draw(true, [] {});
    const BackBufferImage picture = Compare(draw);
    EXPECT_GT(Drawn(picture, 100, 100, 300, 140), 4000) << "the first panel";
    EXPECT_GT(Drawn(picture, 150, int(layout.secondPanelY), 350, int(layout.secondPanelY) + 30),
              3000)
        << "the second panel";
    EXPECT_GT(Drawn(picture, 160, int(layout.secondTextY), 260, int(layout.secondTextY) + 14), 150)
        << "the second text";
    CallCounter calls(device, kDeviceSlots);
    ASSERT_TRUE(calls.Counting());
    EXPECT_EQ(PixelDifferences(Draw(true, draw), picture), "");
    EXPECT_EQ(calls.Calls(kDrawPrimitiveSlot) + calls.Calls(kDrawPrimitiveUpSlot) +
                  calls.Calls(kDrawIndexedPrimitiveSlot) + calls.Calls(kDrawIndexedPrimitiveUpSlot),
              uintptr_t(layout.draws));
  }
}

// Whether a panel may join an earlier one past a text drawn between them is
// decided by where the text lies in this frame. Here the text moves in a
// frame in which nothing asks where it lies (it is drawn last, alone after
// world text), and the frames after draw a panel over it that could otherwise
// join the far panel drawn before it: the panel stays over the text. The world
// text, off the screen, keeps the text's quads at the same place among the
// frame's quads in every frame, before the far panel or after it.
TEST_F(FrameRepeats, APanelOverATextStaysOverItWhereverTheTextLayInEarlierFrames) {
  D3DMATRIX offScreen = Identity();
  offScreen._41 = 100.0f;
  const D3DMATRIX host = Identity();
  auto farPanel = [&] { font.DrawRect(700, 560, 60, 20, 0, 0xA0C04080); };
  auto worldText = [&] {
    device->SetTransform(D3DTS_WORLD, &offScreen);
    font.DrawWorldText("off the screen", 0, 1, 1, 1, 1);
    device->SetTransform(D3DTS_WORLD, &host);
  };
  auto text = [&](float y) {
    font.DrawScreenText(100, y, 0xB0FFD040, "Words under a panel", 0, 0);
  };
  auto lowPanel = [&] { font.DrawRect(400, 450, 200, 30, 0, 0x9060A0C0); };
  auto panelOverText = [&] { font.DrawRect(180, 295, 200, 30, 0, 0x9060A0C0); };
  auto overText = [&] {
    worldText();
    farPanel();
    text(300);
    panelOverText();
  };
  struct Frame {
    const char* label;
    std::function<void()> draw;
    float textY;
    bool panelOverText;
  };
  const Frame frames[] = {
      {"far panel, world text, text at y 100, low panel",
       [&] {
         farPanel();
         worldText();
         text(100);
         lowPanel();
       },
       100, false},
      {"far panel, world text, text at y 300",
       [&] {
         farPanel();
         worldText();
         text(300);
       },
       300, false},
      {"world text, far panel, text at y 300, a panel over it", overText, 300, true},
      {"the same again", overText, 300, true},
  };
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.label);
    const BackBufferImage picture = Compare(frame.draw);
    const int textTop = static_cast<int>(frame.textY);
    EXPECT_GT(Drawn(picture, 100, textTop, 240, textTop + 14), 150) << "the text";
    EXPECT_GT(Drawn(picture, 650, 555, 750, 585), 1000) << "the far panel";
    if (frame.panelOverText) {
      EXPECT_GT(Drawn(picture, 80, 295, 280, 325), 5500) << "the panel over the text";
      EXPECT_EQ(Drawn(picture, 300, 440, 500, 480), 0) << "no low panel";
    } else {
      EXPECT_LT(Drawn(picture, 80, 295, 280, 325), 2000) << "no panel over the text";
    }
  }
}

// The client rewrites a text while the frame reads it (here as reading
// crosses the text's page): the frame it happens in may show the text as it
// was, but every later frame shows it as it is now, never what the rewrite
// frame laid out. Drawn, measured to place the next text, and centred in the
// world, where a measure inside the draw reads the text first.
TEST_F(FrameRepeats, ATextRewrittenWhileItIsReadIsDrawnAsItIsNowFromTheNextFrameOn) {
  constexpr size_t kRewritten = 40, kBeforeTurn = 45, kStorage = 120;
  PageTurnRewrite page(kBeforeTurn);
  auto fit = [](std::string s) {
    s.resize(kRewritten, '.');
    return s;
  };
  const std::string was = fit("Forty bytes the client is to rewrite ");
  const std::string now = fit("WWWW MMMM\nthe client's new words ");
  const std::string rest = std::string(" and the rest, across the page's end.") + '\0';
  ASSERT_GT(kRewritten + rest.size(), kBeforeTurn);
  ASSERT_LE(kRewritten + rest.size(), kStorage);

  SetTenPixelsAWorldUnit(device);
  const char* text = page.text();
  struct Row {
    const char* label;
    std::function<void()> draw;
  };
  const Row rows[] = {
      {"a screen text", [&] { font.DrawScreenText(20, 100, kYellow, text, 0, 0, kStorage); }},
      {"a screen text of unknown storage",
       [&] { font.DrawScreenText(20, 100, kYellow, text, 0, 0); }},
      {"a measure, and a text it places", [&] {
         TextExtent extent = {};
         font.MeasureText(text, &extent, 0.0f, kStorage);
         font.DrawScreenText(20, 300.0f - static_cast<float>(extent.height), kYellow,
                             "placed by the measure", 0, 0);
       }},
      {"a centred world text",
       [&] { font.DrawWorldText(text, DRAW_CENTRED, 1, 1, 0, 0.8f, kStorage); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    page.Put(was + rest);
    const BackBufferImage before = Compare(row.draw);
    // A frame without the text comes first: the next lays it out anew (the
    // client has changed it) and meets the rewrite there, not in comparing.
    Draw(true, [] {});
    const int rewrites = page.Rewrites();
    page.RewriteAtTurn(now);
    Draw(true, row.draw);
    ASSERT_EQ(page.Rewrites(), rewrites + 1) << "rewritten while the frame read the text";
    const BackBufferImage after = Draw(false, row.draw);
    EXPECT_GT(Drawn(after, 0, 0, 800, 600), 500) << "the text drawn";
    EXPECT_NE(PixelDifferences(after, before), "") << "the rewrite changed the picture";
    for (int frame = 0; frame < 2; ++frame) {
      SCOPED_TRACE(frame);
      EXPECT_EQ(PixelDifferences(Draw(true, row.draw), after), "");
    }
  }
}

int ringLocks = 0;
UINT ringLockedBytes = 0;
TextSlotRedirect* ringLockRedirect = nullptr;
// Where set, the device's counter: the draws from the ring made before the latest lock.
const CallCounter* drawsSeenAtLock = nullptr;
uintptr_t ringDrawsBeforeLock = 0;

HRESULT STDMETHODCALLTYPE CountRingLock(IDirect3DVertexBuffer8* b, UINT offset, UINT size,
                                        BYTE** data, DWORD flags) {
  ++ringLocks;
  if (drawsSeenAtLock) ringDrawsBeforeLock = drawsSeenAtLock->Calls(kDrawIndexedPrimitiveSlot);
  ringLockedBytes += size != 0 ? size : TextFrameRingBytes;
  return ringLockRedirect->original<HRESULT(STDMETHODCALLTYPE*)(
      IDirect3DVertexBuffer8*, UINT, UINT, BYTE**, DWORD)>()(b, offset, size, data, flags);
}

// Draws made from the corners of text drawn from constants, and whose.
int constantDraws = 0;
const TextFont* drawingFont = nullptr;
TextSlotRedirect* drawRedirect = nullptr;

HRESULT STDMETHODCALLTYPE CountDraw(IDirect3DDevice8* d, D3DPRIMITIVETYPE type, UINT start,
                                    UINT primitives) {
  IDirect3DVertexBuffer8* stream = nullptr;
  UINT stride = 0;
  if (drawingFont && SUCCEEDED(d->GetStreamSource(0, &stream, &stride)) && stream) {
    if (stream == drawingFont->constantCornerBuffer) ++constantDraws;
    stream->Release();
  }
  return drawRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, D3DPRIMITIVETYPE,
                                                            UINT, UINT)>()(d, type, start,
                                                                           primitives);
}

// One frame's device calls and ring locks, counted from its making to its end.
struct FrameCounts {
  FrameCounts(IDirect3DDevice8* device, TextFont& font)
      : draw(device, kDrawPrimitiveSlot, reinterpret_cast<void*>(CountDraw)),  // before the counter
        calls(device, kDeviceSlots),
        lock(font.frameVertexBuffer, kVertexBufferLockSlot,
             reinterpret_cast<void*>(CountRingLock)) {
    ringLocks = 0;
    ringLockedBytes = 0;
    ringDrawsBeforeLock = 0;
    constantDraws = 0;
    drawingFont = &font;
    drawRedirect = &draw;
    ringLockRedirect = &lock;
    drawsSeenAtLock = &calls;
  }
  ~FrameCounts() {
    drawsSeenAtLock = nullptr;
    ringLockRedirect = nullptr;
    drawingFont = nullptr;
  }
  FrameCounts(const FrameCounts&) = delete;
  FrameCounts& operator=(const FrameCounts&) = delete;
  TextSlotRedirect draw;
  CallCounter calls;
  TextSlotRedirect lock;
};

// Whether the font draws a screen text that changed from constants: its
// device processes vertices in software (not in the lanes that make the
// test devices with hardware processing).
bool DrawsFromConstants(const TextFont& font) { return font.constantTextShader != 0; }

// The frame's draws from memory, from constants (made from the corners of
// text drawn from constants, not from the ring) and from the ring, and its
// locks of the ring. A font that does not draw from constants draws each of
// those from memory (each text here fits one draw from constants).
void ExpectDrawsAndLocks(const CallCounter& calls, int fromMemory, int fromConstants, int fromRing,
                         int locks) {
  if (drawingFont && !DrawsFromConstants(*drawingFont)) {
    fromMemory += fromConstants;
    fromConstants = 0;
  }
  EXPECT_EQ(calls.Calls(kDrawIndexedPrimitiveUpSlot), uintptr_t(fromMemory)) << "draws from memory";
  EXPECT_EQ(constantDraws, fromConstants) << "draws from constants";
  EXPECT_EQ(calls.Calls(kDrawIndexedPrimitiveSlot), uintptr_t(fromRing)) << "draws from the ring";
  EXPECT_EQ(calls.Calls(kDrawPrimitiveSlot), uintptr_t(constantDraws))
      << "no draw but those from constants without indices";
  EXPECT_EQ(calls.Calls(kDrawPrimitiveUpSlot), 0u);
  EXPECT_EQ(ringLocks, locks);
}

// Frames a text that changed is drawn from outside the ring, its change's
// included, before it goes in: from constants FramesFromConstants, from
// memory one.
int FramesOutsideTheRing(const TextFont& font) {
  return DrawsFromConstants(font) ? static_cast<int>(FramesFromConstants) : 1;
}

// Draws of `glyphs` glyphs from constants: as many as one draw holds each
// (one from memory instead, for a font that does not draw from constants).
int ConstantDrawsOf(const TextFont& font, size_t glyphs) {
  if (!DrawsFromConstants(font)) return 1;
  const size_t most = font.constantQuadsADraw;
  return static_cast<int>((glyphs + most - 1) / most);
}

size_t GlyphsOf(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
}

// Pixels of `colour` (within a step) in the rectangle.
int PixelsOf(const BackBufferImage& image, D3DCOLOR colour, int left, int top, int right,
             int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += ColourNear(image.At(x, y), colour & 0xFFFFFF);
  return n;
}

// Two long texts that change every frame stay draws of their own from
// memory, or from constants: joined they would not fit there, and a draw
// that does not goes through a lock. From constants each is as many draws
// as its glyphs need. The box between them, which only moves, goes into the
// ring the frame after it first moved and is drawn from there, moved.
TEST_F(FrameRepeats, LongChangingTextsJoinOnlyAsFarAsMemoryHolds) {
  const DWORD shader = font.constantTextShader;
  for (const bool constants : {true, false}) {
    SCOPED_TRACE(constants ? "drawn from constants" : "without the shader, from memory");
    if (constants && !DrawsFromConstants(font)) continue;
    font.constantTextShader = constants ? shader : 0;
    std::string top, bottom;
    while (top.size() < 1100) top += "ilil";
    bottom = top;
    float boxTop = 280;
    auto draw = [&] {
      font.DrawScreenText(0, 0, kYellow, top.c_str(), 790.0f, 0);
      font.DrawRect(400, boxTop, 100, 20, 0, 0xC8FF0000);
      font.DrawScreenText(0, 400, kYellow, bottom.c_str(), 790.0f, 0);
    };
    Draw(true, [] {});  // nothing of an earlier frame left to find
    // Each text's draws: one from memory, or from constants as many as it takes.
    const int text = constants ? ConstantDrawsOf(font, top.size()) : 1;
    ASSERT_GT(text, constants ? 1 : 0) << "more glyphs than one draw from constants holds";
    struct Expected {
      int fromMemory, fromRing, locks;
    };
    const Expected frames[] = {{1, 0, 0}, {0, 1, 1}, {0, 1, 0}, {0, 1, 0}};
    for (int frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(frame);
      top[static_cast<size_t>(frame)] = 'w';
      bottom[static_cast<size_t>(frame)] = 'w';
      boxTop += 1;
      const BackBufferImage alone = Draw(false, draw);
      EXPECT_GT(Drawn(alone, 0, 0, 800, 60), 5000) << "the top text";
      EXPECT_GT(Drawn(alone, 0, 400, 800, 460), 5000) << "the bottom text";
      EXPECT_GT(Drawn(alone, 350, int(boxTop), 450, int(boxTop) + 20), 1800) << "the box";
      FrameCounts counts(device, font);
      ASSERT_TRUE(counts.calls.Counting());
      EXPECT_EQ(PixelDifferences(Draw(true, draw), alone), "");
      const Expected& e = frames[frame];
      ExpectDrawsAndLocks(counts.calls, e.fromMemory + (constants ? 0 : 2 * text),
                          constants ? 2 * text : 0, e.fromRing, e.locks);
    }
  }
  font.constantTextShader = shader;
}

IDirect3DVertexBuffer8* handedBackRing = nullptr;
TextSlotRedirect* createBufferRedirect = nullptr;
// A driver that makes the new ring in the old one's storage, at its address.
HRESULT STDMETHODCALLTYPE HandBackTheOldRing(IDirect3DDevice8* d, UINT bytes, DWORD usage,
                                             DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer8** out) {
  if (bytes == TextFrameRingBytes && handedBackRing) {
    *out = handedBackRing;  // with the reference the test held
    handedBackRing = nullptr;
    return D3D_OK;
  }
  return createBufferRedirect->original<HRESULT(STDMETHODCALLTYPE*)(
      IDirect3DDevice8*, UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8**)>()(
      d, bytes, usage, fvf, pool, out);
}

// Text that stays the same is drawn from where its vertices lie in the ring.
// When the device objects are made again, as around a Reset, the new ring may
// be the old one's storage at the same address, emptied: the text is put in
// it again, and drawn.
TEST_F(FrameRepeats, ARingMadeAgainAtTheOldAddressIsFilledAgain) {
  auto draw = [&] {
    font.DrawRect(400, 100, 300, 60, 0, 0xC8FF0000);
    font.DrawScreenText(100, 300, kYellow, "Still text, the same every frame", 0, 0);
    font.DrawScreenText(100, 330, kYellow, "and a second line of it", 0, 0);
  };
  const BackBufferImage picture = Compare(draw);
  EXPECT_GT(Drawn(picture, 250, 100, 550, 160), 15000) << "the panel";
  EXPECT_GT(Drawn(picture, 100, 295, 400, 350), 500) << "the text";
  for (int frame = 0; frame < 2; ++frame)  // into the ring, then drawn from it
    EXPECT_EQ(PixelDifferences(Draw(true, draw), picture), "") << "before, frame " << frame;

  IDirect3DVertexBuffer8* ring = font.frameVertexBuffer;
  ring->AddRef();
  font.ReleaseDeviceResources();
  BYTE* data = nullptr;
  ASSERT_EQ(ring->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  std::memset(data, 0, TextFrameRingBytes);
  ring->Unlock();
  handedBackRing = ring;
  {
    TextSlotRedirect create(device, kCreateVertexBufferSlot,
                            reinterpret_cast<void*>(HandBackTheOldRing));
    createBufferRedirect = &create;
    ASSERT_EQ(font.CreateDeviceResources(), S_OK);
  }
  if (handedBackRing) handedBackRing->Release();  // never asked for
  handedBackRing = nullptr;
  ASSERT_EQ(font.frameVertexBuffer, ring);
  for (int frame = 0; frame < 3; ++frame)
    EXPECT_EQ(PixelDifferences(Draw(true, draw), picture), "") << "after, frame " << frame;
}

// The corners that text drawn from constants reads are made again with the
// other device objects, as around a Reset, and filled again: a text that
// changes every frame is drawn from constants before and after, each frame
// the picture of the text drawn on its own.
TEST_F(FrameRepeats, TextIsDrawnFromConstantsAgainOnceTheDeviceObjectsAreMadeAgain) {
  if (!DrawsFromConstants(font))
    GTEST_SKIP() << "the device processes vertices in hardware: changed text is drawn from memory";
  constexpr D3DCOLOR kColour = 0xFF60A0C0;
  std::string text = "Runner_12: ready";
  auto draw = [&] { font.DrawScreenText(100, 300, kColour, text.c_str(), 0, 0); };
  for (const bool madeAgain : {false, true}) {
    SCOPED_TRACE(madeAgain ? "made again" : "as first made");
    if (madeAgain) {
      font.ReleaseDeviceResources();
      ASSERT_EQ(font.constantCornerBuffer, nullptr);
      ASSERT_EQ(font.constantTextShader, 0u);
      ASSERT_EQ(font.CreateDeviceResources(), S_OK);
      ASSERT_TRUE(DrawsFromConstants(font));
    }
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      text += static_cast<char>('a' + frame);
      const BackBufferImage alone = Draw(false, draw);
      EXPECT_GT(PixelsOf(alone, kColour, 100, 295, 400, 320), 40) << "the text in its colour";
      FrameCounts counts(device, font);
      ASSERT_TRUE(counts.calls.Counting());
      EXPECT_EQ(PixelDifferences(Draw(true, draw), alone), "");
      ExpectDrawsAndLocks(counts.calls, 0, 1, 0, 0);
    }
  }
}

// World texts under world matrices of every kind, in one frame: a projective
// one is drawn under its matrix, the affine ones are placed in world space
// and drawn together as long as the view and projection stay, each where its
// matrices put it, and the host finds its world matrix and the rest of its
// state as it left them.
TEST_F(FrameRepeats, WorldTextUnderEveryKindOfWorldMatrix) {
  const D3DMATRIX projection = SetTenPixelsAWorldUnit(device);
  // Projective: w of 2 halves the text about the origin; affine: moved left
  // and up; turned a quarter and moved right; low down, after the projection
  // changed between it and the text before it.
  D3DMATRIX left = Identity(), turned = {}, projective = Identity(), low = Identity();
  left._41 = -25.0f;
  left._42 = 15.0f;
  turned._12 = 1.0f;
  turned._21 = -1.0f;
  turned._33 = turned._44 = 1.0f;
  turned._41 = 25.0f;
  turned._42 = 10.0f;
  projective._44 = 2.0f;
  low._41 = -10.0f;
  low._42 = -20.0f;
  const D3DMATRIX host = Identity();
  const char* const texts[] = {"halved", "left", "turned", "low down"};
  const D3DMATRIX* worlds[] = {&projective, &left, &turned, &low};
  // The last text under a projection moved a quarter of the screen right.
  D3DMATRIX movedRight = projection;
  movedRight._41 = 0.5f;
  auto draw = [&] {
    for (int i = 0; i < 4; ++i) {
      device->SetTransform(D3DTS_WORLD, worlds[i]);
      if (i == 3) device->SetTransform(D3DTS_PROJECTION, &movedRight);
      font.DrawWorldText(texts[i], DRAW_CENTRED | DRAW_NO_CULL | DRAW_SMOOTH, 1, 1, 1, 0.8f);
    }
    device->SetTransform(D3DTS_WORLD, &host);
    device->SetTransform(D3DTS_PROJECTION, &projection);
  };
  const BackBufferImage picture = Compare(draw);
  // Pixels: x = 400 + 10 X, y = 300 - 10 Y.
  EXPECT_GT(Drawn(picture, 100, 130, 200, 170), 60) << "left, around (150, 150)";
  EXPECT_GT(Drawn(picture, 630, 150, 670, 250), 60) << "turned, upright around (650, 200)";
  EXPECT_GT(Drawn(picture, 380, 290, 420, 310), 30) << "halved, small around (400, 300)";
  TextExtent halved = {};
  font.MeasureText(texts[0], &halved, 0.0f);
  const int fullHalfWidth = static_cast<int>(halved.width) / 2;  // one pixel a text unit
  EXPECT_EQ(Drawn(picture, 400 - fullHalfWidth, 280, 400 - fullHalfWidth / 2 - 2, 320), 0)
      << "halved: nothing where its first letter would lie at full size";
  EXPECT_GT(Drawn(picture, 450, 480, 550, 520), 60) << "low down, around (500, 500)";
  EXPECT_EQ(Drawn(picture, 250, 480, 350, 520), 0) << "low down: not where the first projection puts it";

  SCOPED_TRACE("the host's state afterwards");
  BeginFrame(kBackground);
  const DeviceStateSnapshot before = TakeDeviceState(device);
  ASSERT_TRUE(OpenTextFrame(font));
  draw();
  device->SetTransform(D3DTS_WORLD, worlds[3]);  // the host's last, before the frame closes
  CloseTextFrame();
  D3DMATRIX after;
  device->GetTransform(D3DTS_WORLD, &after);
  EXPECT_EQ(std::memcmp(&after, worlds[3], sizeof after), 0);
  device->SetTransform(D3DTS_WORLD, &host);
  EXPECT_EQ(FirstDifference(before, TakeDeviceState(device)), "");
  EndFrame();
}
}  // namespace

// Vertex bytes a screen text's glyphs take: every character but a space is a quad.
UINT ScreenTextBytes(const std::string& text) {
  return static_cast<UINT>(GlyphsOf(text)) * PieceVerticesPerQuad * sizeof(ScreenVertex);
}

// Chat lines, one of which changes length, and a text drawn another way after
// them: the lines after the changed one and the later text then lie elsewhere
// in the frame's order, but they are drawn from where their vertices lie in
// the ring, in the frame of the change and after it. The changed line is
// drawn from memory, and put in the ring alone, in the frame after: the lines
// before it, the changed line and the lines after it are then a draw each.
TEST_F(FrameRepeats, ATextThatChangesLengthLeavesTheDrawsAfterItInTheRing) {
  struct Change {
    const char* label;
    int line;
    const char* text;
    int stretches;  // of the chat lines in the ring once the changed one is there too
  };
  const Change changes[] = {
      {"a line in the middle grows", 4, "the fifth line, now a good deal longer than it was", 3},
      {"the first line grows", 0, "the first line, longer by some words", 2},
      {"a line in the middle shrinks", 6, "7th", 3},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    std::string lines[10];
    for (int i = 0; i < 10; ++i) lines[i] = "chat line " + std::to_string(i) + " says hello";
    auto draw = [&] {
      for (int i = 0; i < 10; ++i)
        font.DrawScreenText(10, 10.0f + 16.0f * static_cast<float>(i), kYellow,
                            lines[i].c_str(), 0, 0);
      font.DrawScreenText(10, 400, 0xFF80FF80, "a later text, drawn smooth", 0, DRAW_SMOOTH);
    };
    // Until both draws lie in the ring, each the pieces put there together
    // after a frame that drew nothing.
    Draw(true, [] {});
    for (int frame = 0; frame < FramesOutsideTheRing(font) + 2; ++frame) Compare(draw);
    lines[change.line] = change.text;
    struct Expected {
      int fromConstants, fromRing, locks;
      UINT lockedBytes;
    };
    // The frames the changed line is drawn from constants (or memory), the
    // change's first, the frame it goes into the ring, and the one after
    // that; the later text is one more draw from the ring in each.
    const int unchangedStretches = change.stretches - 1;  // around the changed line
    const UINT lineBytes = ScreenTextBytes(change.text);
    const int outside = FramesOutsideTheRing(font);
    for (int frame = 0; frame < outside + 2; ++frame) {
      const Expected expected =
          frame < outside ? Expected{ConstantDrawsOf(font, GlyphsOf(change.text)),
                                     unchangedStretches + 1, 0, 0}
          : frame == outside ? Expected{0, change.stretches + 1, 1, lineBytes}
                             : Expected{0, change.stretches + 1, 0, 0};
      SCOPED_TRACE(frame);
      const BackBufferImage alone = Draw(false, draw);
      EXPECT_GT(Drawn(alone, 0, 0, 400, 170), 1500) << "the chat lines";
      EXPECT_GT(Drawn(alone, 0, 395, 400, 420), 150) << "the later text";
      FrameCounts counts(device, font);
      ASSERT_TRUE(counts.calls.Counting());
      EXPECT_EQ(PixelDifferences(Draw(true, draw), alone), "");
      ExpectDrawsAndLocks(counts.calls, 0, expected.fromConstants, expected.fromRing,
                          expected.locks);
      EXPECT_EQ(ringLockedBytes, expected.lockedBytes) << "only the changed line's vertices";
    }
  }
}

// A text that changed is drawn from constants only where its corners land
// where it is laid out, as a move's would: not on a whole pixel (the pixel
// centres on the atlas's texel edges) nor on an odd multiple of 1/512 (where
// the rasterisers' snapping turns), and not drawn smooth. Elsewhere it is
// drawn from memory. Either way the pixels are those of the text drawn on
// its own; from memory it goes into the ring in the frame after, from
// constants once it has been drawn from there for FramesFromConstants frames.
TEST_F(FrameRepeats, AChangedTextIsDrawnFromConstantsOnlyWhereItsCornersLandAsLaidOut) {
  constexpr D3DCOLOR kColour = 0xB060A0C0;  // mid-range, half see-through: a wrong blend shows
  const struct Row {
    const char* label;
    float x;
    uint32_t flags;
    bool fromConstants;
  } rows[] = {
      {"corners half a pixel off the whole pixels", 20.0f, 0, true},
      {"corners on whole pixels", 20.5f, 0, false},
      {"corners on an odd multiple of 1/512", 20.0f + 1.0f / 512.0f, 0, false},
      {"corners a 256th of a pixel off", 20.0f + 1.0f / 256.0f, 0, true},
      {"drawn smooth", 20.0f, DRAW_SMOOTH, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string text = "Runner_12: gg";
    auto draw = [&] {
      font.DrawRect(10, 40, 300, 40, 0, 0xFF304050);
      font.DrawScreenText(row.x, 50.0f, kColour, text.c_str(), 0, row.flags);
    };
    Draw(true, [] {});  // nothing of an earlier frame left to find
    // Until both lie in the ring.
    for (int frame = 0; frame < FramesOutsideTheRing(font) + 2; ++frame) Compare(draw);
    text += ", well played";
    const BackBufferImage alone = Draw(false, draw);
    EXPECT_GT(Drawn(alone, 20, 50, 300, 70), 100) << "the text over its box";
    const bool constants = row.fromConstants && DrawsFromConstants(font);
    const int outside = constants ? static_cast<int>(FramesFromConstants) : 1;
    for (int frame = 0; frame <= outside; ++frame) {
      SCOPED_TRACE(frame);
      FrameCounts counts(device, font);
      ASSERT_TRUE(counts.calls.Counting());
      EXPECT_EQ(PixelDifferences(Draw(true, draw), alone), "");
      if (frame < outside) {
        ExpectDrawsAndLocks(counts.calls, constants ? 0 : 1, constants ? 1 : 0, 1, 0);
      } else {
        ExpectDrawsAndLocks(counts.calls, 0, 0, 2, 1);
        EXPECT_EQ(ringLockedBytes, ScreenTextBytes(text)) << "the changed text alone";
      }
    }
  }
}

// The chat box as the overlay draws it: a box, ten chat lines over it, the
// typing box under it and the typed text over that, the boxes one draw and
// the texts another. A key changes the typed text alone: its frame draws the
// typed text from constants (or memory) and the lines from the ring, and
// once it has been drawn so for FramesFromConstants frames (from memory, one)
// only the typed text's vertices go into the ring, where it is then drawn
// from, a draw of its own after the lines'. Keys that come faster than that
// lock nothing until the last of them has stayed.
TEST_F(FrameRepeats, ATypedKeyPutsOnlyTheTypedTextInTheRingNotTheChatLinesDrawnWithIt) {
  constexpr D3DCOLOR kTypedColour = 0xFF60A0C0;  // mid-range: a wrong blend or order shows
  std::string typed = "typed wor";
  auto draw = [&] {
    font.DrawRect(200, 0, 380, 180, 10, 0xC8000000);
    for (int i = 0; i < 10; ++i)
      font.DrawScreenText(20, 170.0f - 16.0f * static_cast<float>(i), kYellow,
                          ("Runner_" + std::to_string(10 + i) + ": gg, line " +
                           std::to_string(i)).c_str(),
                          0, 0);
    font.DrawRect(200, 200, 380, 20, 10, 0xFF108010);
    font.DrawScreenText(20, 205, kTypedColour, typed.c_str(), 0, 0);
  };
  // Until every piece lies in the ring.
  for (int frame = 0; frame < FramesOutsideTheRing(font) + 2; ++frame) Compare(draw);
  struct Frame {
    std::string label;
    const char* key;  // typed before the frame; null: none
    int fromConstants, fromRing, locks;
    bool typedBytes;  // the lock holds the typed text's vertices; else nothing is locked
  };
  // A key, the frames after it up to the one its typed text goes into the
  // ring in, and one after that; or, `every` frames apart, `keys` keys.
  const int outside = FramesOutsideTheRing(font);
  std::vector<Frame> frames = {{"nothing changed: the boxes, the texts", nullptr, 0, 2, 0, false}};
  auto type = [&](const char* keys, int every) {
    for (const char* key = keys; *key; ++key) {
      const bool last = key[1] == 0;
      const int after = last ? outside + 1 : every - 1;
      frames.push_back({std::string("the key ") + *key + ": the typed text from outside the ring",
                        key, 1, 2, 0, false});
      for (int k = 1; k <= after; ++k) {
        const std::string label = std::string(1, *key) + ", " + std::to_string(k) + " frames after";
        if (k < outside) frames.push_back({label + ": still from outside the ring", nullptr, 1, 2,
                                           0, false});
        else if (k == outside) frames.push_back({label + ": the typed text alone into the ring",
                                                 nullptr, 0, 3, 1, true});
        else frames.push_back({label + ": from the ring", nullptr, 0, 3, 0, false});
      }
    }
  };
  type("d", 0);
  type("s", 0);  // short: one draw from constants
  type("abc", 4);  // faster than the typed text goes into the ring from constants
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.label);
    if (f.key) typed += *f.key;
    const BackBufferImage alone = Draw(false, draw);
    int yellow = 0;
    for (int y = 20; y < 190; ++y)
      for (int x = 20; x < 300; ++x) yellow += (alone.At(x, y) & 0x808000) == 0x808000;
    EXPECT_GT(yellow, 1500) << "the chat lines, bright over their dark box";
    EXPECT_GT(PixelsOf(alone, kTypedColour, 20, 205, 200, 225), 40)
        << "the typed text in its own colour";
    FrameCounts counts(device, font);
    ASSERT_TRUE(counts.calls.Counting());
    EXPECT_EQ(PixelDifferences(Draw(true, draw), alone), "");
    ExpectDrawsAndLocks(counts.calls, 0, f.fromConstants, f.fromRing, f.locks);
    EXPECT_EQ(ringLockedBytes, f.typedBytes ? ScreenTextBytes(typed) : 0u);
    // The typed text is locked in before the chat lines' draw from the ring
    // is made: Wine's Direct3D makes a lock wait for a draw queued on the
    // buffer it locks. Only the boxes' draw comes before it.
    if (f.locks != 0) {
      EXPECT_EQ(ringDrawsBeforeLock, 1u);
    }
  }

  // Left alone, the texts go back into the ring together, within a second of
  // frames: one lock of every text's vertices, and one draw for them again.
  UINT textBytes = ScreenTextBytes(typed);
  for (int i = 0; i < 10; ++i)
    textBytes += ScreenTextBytes("Runner_" + std::to_string(10 + i) + ": gg, line " +
                                 std::to_string(i));
  int quietFrames = 0;
  for (bool joined = false; !joined && quietFrames < 60; ++quietFrames) {
    SCOPED_TRACE(quietFrames);
    FrameCounts counts(device, font);
    const CallCounter& calls = counts.calls;
    ASSERT_TRUE(calls.Counting());
    Draw(true, draw);
    joined = ringLocks != 0;
    EXPECT_EQ(calls.Calls(kDrawIndexedPrimitiveSlot), joined ? 2u : 3u);
    if (joined) {
      EXPECT_EQ(ringLocks, 1);
      EXPECT_EQ(ringLockedBytes, textBytes);
    }
  }
  EXPECT_GE(quietFrames, 25) << "not while the line may still be typed";
  EXPECT_LT(quietFrames, 60);
  const BackBufferImage alone = Draw(false, draw);
  FrameCounts counts(device, font);
  const CallCounter& calls = counts.calls;
  ASSERT_TRUE(calls.Counting());
  EXPECT_EQ(PixelDifferences(Draw(true, draw), alone), "");
  EXPECT_EQ(calls.Calls(kDrawIndexedPrimitiveSlot), 2u);
  EXPECT_EQ(calls.Calls(kDrawIndexedPrimitiveUpSlot), 0u);
  EXPECT_EQ(ringLocks, 0);
}

// A chat line arrives: the lines move up one, the oldest goes, the new one
// comes in at the bottom. The lines that only moved are drawn from the ring
// moved, the new one from constants (or memory); once it has been drawn so
// for FramesFromConstants frames (from memory, one), the new line goes into
// the ring and the moved lines with it, where they now lie, in the same
// lock: the ten lines are one draw from the ring again.
TEST_F(FrameRepeats, AChatLineThatArrivesUploadsItselfAndOneLockPutsTheLinesTogether) {
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) lines.push_back("Runner_" + std::to_string(10 + i) + ": gg, line " + std::to_string(i));
  auto draw = [&] {
    font.DrawRect(200, 0, 380, 180, 10, 0xC8000000);
    for (int i = 0; i < 10; ++i)
      font.DrawScreenText(20, 170.0f - 16.0f * static_cast<float>(i), kYellow, lines[i].c_str(), 0,
                          0);
    font.DrawRect(200, 200, 380, 20, 10, 0xFF108010);
    font.DrawScreenText(20, 205, 0xFF60A0C0, "typed words", 0, 0);
  };
  Draw(true, [] {});  // nothing of an earlier frame left to find
  // Until every piece lies in the ring.
  for (int frame = 0; frame < FramesOutsideTheRing(font) + 2; ++frame) Compare(draw);
  const char* arrived = "Newcomer_7: hello all, a line just in";
  lines.insert(lines.begin(), arrived);
  lines.pop_back();
  UINT linesBytes = 0;
  for (const std::string& line : lines) linesBytes += ScreenTextBytes(line);
  struct Frame {
    const char* label;
    int fromConstants, fromRing, locks;
    UINT lockedBytes;
  };
  std::vector<Frame> frames;
  for (int k = 1; k < FramesOutsideTheRing(font); ++k)
    frames.push_back({"the new line from constants, the others moved from the ring", 1, 3, 0, 0});
  frames.push_back(
      {"the new line into the ring, and the moved lines with it", 0, 3, 1, linesBytes});
  frames.push_back({"all from the ring", 0, 3, 0, 0});
  frames.insert(frames.begin(),
                {"the new line from outside the ring, the others moved from the ring", 1, 3, 0, 0});
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.label);
    const BackBufferImage alone = Draw(false, draw);
    auto yellow = [&](int top) {  // bright over the dark box
      int n = 0;
      for (int y = top; y < top + 16; ++y)
        for (int x = 20; x < 300; ++x) n += (alone.At(x, y) & 0x808000) == 0x808000;
      return n;
    };
    EXPECT_GT(yellow(170), 100) << "the new line, at the bottom";
    EXPECT_GT(yellow(26), 100) << "the oldest line kept, at the top";
    FrameCounts counts(device, font);
    ASSERT_TRUE(counts.calls.Counting());
    EXPECT_EQ(PixelDifferences(Draw(true, draw), alone), "");
    ExpectDrawsAndLocks(counts.calls, 0, f.fromConstants, f.fromRing, f.locks);
    EXPECT_EQ(ringLockedBytes, f.lockedBytes);
  }
}

// The chat box opening as the overlay draws it: the box grows 4.5 pixels a
// frame, and its lines and the typing line under it move down with it (the
// typing line, drawn after the box has grown, stops a frame before them).
// The first frame draws the boxes from memory and the texts from constants,
// and the next puts the boxes into the ring as they lie; the texts follow
// once they have been drawn from constants for FramesFromConstants frames
// (drawn from memory, they go in with the boxes). From then on no frame
// locks or draws from memory: the ring's vertices are drawn moved, the box
// stretched, and the pixels are those of each operation drawn on its own.
// Once the box has stayed open for two frames its draws go into the ring
// where they now lie, a lock each, and are drawn from there as they lie.
// The host's vertex shader constants, every one the device holds, which
// the moving shaders' move and the texts drawn from constants take, are its
// own again after every frame. A device without vertex shaders draws the
// same pictures, what moved or changed from memory.
TEST_F(FrameRepeats, TheChatBoxOpeningIsDrawnFromTheRingMoved) {
  constexpr D3DCOLOR kTypedColour = 0xFF60A0C0;
  constexpr float kGrowth = 4.5f, kLimit = 100.0f;
  // The host's constants, every one the device holds: mid-range values, each its own.
  D3DCAPS8 caps = {};
  ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  const DWORD hostConstantCount = caps.MaxVertexShaderConst < 256 ? caps.MaxVertexShaderConst : 256;
  ASSERT_GE(hostConstantCount, 2 + 3 * font.constantQuadsADraw);
  std::vector<float> hostConstants(4 * hostConstantCount);
  for (size_t i = 0; i < hostConstants.size(); ++i)
    hostConstants[i] =
        0.3f + 0.001f * static_cast<float>(i % 500) - 0.25f * static_cast<float>(i % 3);
  const DWORD shaders[3] = {font.movingTextShader, font.movingPanelShader,
                            font.constantTextShader};
  ASSERT_NE(shaders[0], 0u) << "the device runs vertex shaders";
  ASSERT_NE(shaders[1], 0u);
  for (const bool moving : {true, false}) {
    SCOPED_TRACE(moving ? "with the moving shaders" : "without them");
    font.movingTextShader = moving ? shaders[0] : 0;
    font.movingPanelShader = moving ? shaders[1] : 0;
    font.constantTextShader = moving ? shaders[2] : 0;
    float height = 0.02f;
    auto draw = [&] {
      font.DrawRect(200, 0, 380, height, 10, 0xC8000000);
      for (int i = 0; i < 10; ++i)
        font.DrawScreenText(20, height + 5.0f - 16.0f * static_cast<float>(i + 1), kYellow,
                            ("Runner_" + std::to_string(10 + i) + ": gg, line " +
                             std::to_string(i)).c_str(),
                            0, 0);
      const float typingHeight = height < kLimit ? height + kGrowth : height;
      font.DrawRect(200, typingHeight + 10, 380, 20, 10, 0xFF108010);
      font.DrawScreenText(20, typingHeight + 15, kTypedColour, "typed words", 0, 0);
    };
    auto frame = [&](const char* label) {
      SCOPED_TRACE(label);
      const BackBufferImage alone = Draw(false, draw);
      const int typingTop = static_cast<int>(height < kLimit ? height + kGrowth : height) + 15;
      EXPECT_GT(PixelsOf(alone, kTypedColour, 20, typingTop, 200, typingTop + 25), 40)
          << "the typed text in its own colour, under the box";
      if (height > 40.0f) {
        EXPECT_GT(Drawn(alone, 20, int(height) - 40, 300, int(height)), 400)
            << "the last chat lines";
      }
      auto counts = std::make_unique<FrameCounts>(device, font);
      EXPECT_TRUE(counts->calls.Counting());
      BeginFrame(kBackground);
      device->SetVertexShaderConstant(0, hostConstants.data(), hostConstantCount);
      const DeviceStateSnapshot host = TakeDeviceState(device);
      EXPECT_TRUE(OpenTextFrame(font));
      draw();
      CloseTextFrame();
      EXPECT_EQ(FirstDifference(host, TakeDeviceState(device)), "");
      EndFrame();
      EXPECT_EQ(PixelDifferences(ReadBackBuffer(), alone), "");
      return counts;
    };
    Draw(true, [] {});  // nothing of an earlier frame left to find
    size_t glyphs = GlyphsOf("typed words");
    for (int i = 0; i < 10; ++i)
      glyphs += GlyphsOf("Runner_" + std::to_string(10 + i) + ": gg, line " + std::to_string(i));
    const bool constants = moving && DrawsFromConstants(font);
    const int textDraws = ConstantDrawsOf(font, glyphs);
    {
      auto counts = frame("opening: the boxes from memory, the texts from constants");
      if (constants) {
        ExpectDrawsAndLocks(counts->calls, 1, textDraws, 0, 0);
      } else {
        ExpectDrawsAndLocks(counts->calls, 2, 0, 0, 0);
      }
    }
    height += kGrowth;
    {
      auto counts = frame("moved: each draw into the ring as it lies, or from memory");
      if (constants) {  // the texts stay drawn from constants
        ExpectDrawsAndLocks(counts->calls, 0, textDraws, 1, 1);
      } else if (moving) {
        ExpectDrawsAndLocks(counts->calls, 0, 0, 2, 2);
      } else {
        ExpectDrawsAndLocks(counts->calls, 2, 0, 0, 0);
      }
    }
    // Drawn from constants as they move, the texts go into the ring as they
    // lie, once they have been drawn from there for FramesFromConstants frames.
    for (int k = 3; constants && k <= FramesOutsideTheRing(font) + 1; ++k) {
      height += kGrowth;
      const bool last = k == FramesOutsideTheRing(font) + 1;
      auto counts = frame(last ? "moved: the texts into the ring as they lie"
                               : "moved: the boxes from the ring, moved, the texts from constants");
      // The boxes (the chat box stretched, the typing box moved), and the texts.
      ExpectDrawsAndLocks(counts->calls, 0, last ? 0 : textDraws, last ? 3 : 2, last ? 1 : 0);
    }
    while (height < kLimit) {
      height += kGrowth;
      auto counts = frame("moved: from the ring, moved, or from memory");
      EXPECT_EQ(ringLocks, 0);
      if (!moving) {
        ExpectDrawsAndLocks(counts->calls, 2, 0, 0, 0);
        continue;
      }
      EXPECT_EQ(counts->calls.Calls(kDrawIndexedPrimitiveUpSlot), 0u) << "nothing from memory";
      // The boxes (the chat box stretched, the typing box moved) and the texts.
      EXPECT_GE(counts->calls.Calls(kDrawIndexedPrimitiveSlot), 3u);
      EXPECT_LE(counts->calls.Calls(kDrawIndexedPrimitiveSlot), 4u);
    }
    if (!moving) continue;
    int quietFrames = 0;
    for (bool joined = false; !joined && quietFrames < 60; ++quietFrames) {
      auto counts = frame("open: from the ring, moved, until put back where it lies");
      EXPECT_EQ(counts->calls.Calls(kDrawIndexedPrimitiveUpSlot), 0u);
      joined = ringLocks != 0;
      if (joined) {
        EXPECT_EQ(ringLocks, 2);
      }
    }
    EXPECT_GE(quietFrames, 2);
    EXPECT_LE(quietFrames, 4);
    auto counts = frame("open: from the ring as it lies, one draw each");
    ExpectDrawsAndLocks(counts->calls, 0, 0, 2, 0);
  }
  font.movingTextShader = shaders[0];
  font.movingPanelShader = shaders[1];
  font.constantTextShader = shaders[2];
}
