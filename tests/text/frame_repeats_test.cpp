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
#include "text/text_device.h"
#include "text/text_frame.h"

namespace {
constexpr int kCaptureStateBlockSlot = 55;
constexpr D3DCOLOR kBackground = 0xFF203040;
constexpr D3DCOLOR kYellow = 0xC8FFFF00;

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

int bufferLocks = 0;
UINT bufferLockedBytes = 0;
DWORD bufferLockFlags = 0;
TextSlotRedirect* bufferLockRedirect = nullptr;

HRESULT STDMETHODCALLTYPE CountBufferLock(IDirect3DVertexBuffer8* b, UINT offset, UINT size,
                                          BYTE** data, DWORD flags) {
  ++bufferLocks;
  bufferLockedBytes += size != 0 ? size : FrameVertexBufferBytes;
  bufferLockFlags |= flags;
  return bufferLockRedirect->original<HRESULT(STDMETHODCALLTYPE*)(
      IDirect3DVertexBuffer8*, UINT, UINT, BYTE**, DWORD)>()(b, offset, size, data, flags);
}

// One frame's device calls and locks of the frame's vertex buffer.
struct FrameCounts {
  FrameCounts(IDirect3DDevice8* device, TextFont& font)
      : calls(device, kDeviceSlots),
        lock(font.frameVertexBuffer, kVertexBufferLockSlot,
             reinterpret_cast<void*>(CountBufferLock)) {
    bufferLocks = 0;
    bufferLockedBytes = 0;
    bufferLockFlags = 0;
    bufferLockRedirect = &lock;
  }
  ~FrameCounts() { bufferLockRedirect = nullptr; }
  FrameCounts(const FrameCounts&) = delete;
  FrameCounts& operator=(const FrameCounts&) = delete;
  CallCounter calls;
  TextSlotRedirect lock;
};

size_t GlyphsOf(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
}

// Chat lines, one of which changes length, and a text drawn another way
// after them, in a draw of its own. A frame that differs from the last writes
// the vertices of the draw that changed with one lock of just the bytes they
// take, four corners a quad, and draws the other from where it lies; the
// frame after it, the same again, locks nothing and draws both from the
// buffer as it is.
TEST_F(FrameRepeats, AChangedFrameWritesTheDrawThatChangedAndTheSameFrameAgainNothing) {
  struct Change {
    const char* label;
    int line;  // -1: the later text
    const char* text;
  };
  const Change changes[] = {
      {"a line in the middle grows", 4, "the fifth line, now a good deal longer than it was"},
      {"the first line grows", 0, "the first line, longer by some words"},
      {"the later text changes", -1, "a later text, drawn smooth, now longer"},
      {"a line in the middle shrinks", 6, "7th"},
      {"a line's last letter changes", 9, "chat line 9 says hellO"},
      {"the later text's last letter changes", -1, "a later text, drawn smooth, now longeR"},
  };
  std::string lines[10];
  for (int i = 0; i < 10; ++i) lines[i] = "chat line " + std::to_string(i) + " says hello";
  std::string later = "a later text, drawn smooth";
  auto draw = [&] {
    for (int i = 0; i < 10; ++i)
      font.DrawScreenText(10, 10.0f + 16.0f * static_cast<float>(i), kYellow, lines[i].c_str(),
                          0, 0);
    font.DrawScreenText(10, 400, 0xFF80FF80, later.c_str(), 0, DRAW_SMOOTH);
  };
  Compare(draw);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    (change.line < 0 ? later : lines[change.line]) = change.text;
    size_t glyphs = 0;
    if (change.line < 0) glyphs = GlyphsOf(later);
    else
      for (const std::string& line : lines) glyphs += GlyphsOf(line);
    // Four corners a glyph, of the draw that changed alone.
    const UINT bytes = static_cast<UINT>(glyphs) * QuadCornerVertices * sizeof(ScreenVertex);
    for (int frame = 0; frame < 2; ++frame) {
      SCOPED_TRACE(frame);
      const BackBufferImage alone = Draw(false, draw);
      EXPECT_GT(Drawn(alone, 0, 0, 400, 170), 1500) << "the chat lines";
      EXPECT_GT(Drawn(alone, 0, 395, 400, 420), 150) << "the later text";
      FrameCounts counts(device, font);
      ASSERT_TRUE(counts.calls.Counting());
      EXPECT_EQ(PixelDifferences(Draw(true, draw), alone), "");
      EXPECT_EQ(bufferLocks, frame == 0 ? 1 : 0);
      EXPECT_EQ(bufferLockedBytes, frame == 0 ? bytes : 0u);
      if (frame == 0) {
        EXPECT_TRUE(bufferLockFlags == D3DLOCK_DISCARD || bufferLockFlags == D3DLOCK_NOOVERWRITE)
            << "after what earlier frames wrote, or from the start";
      }
      EXPECT_EQ(counts.calls.Calls(kDrawIndexedPrimitiveSlot), 2u)
          << "the lines, and the text drawn smooth";
      EXPECT_EQ(counts.calls.Calls(kCaptureStateBlockSlot), 0u) << "the host's values read";
    }
  }
}

IDirect3DVertexBuffer8* handedBackBuffer = nullptr;
TextSlotRedirect* createBufferRedirect = nullptr;
// A driver that makes the new frame buffer in the old one's storage, at its address.
HRESULT STDMETHODCALLTYPE HandBackTheOldBuffer(IDirect3DDevice8* d, UINT bytes, DWORD usage,
                                               DWORD fvf, D3DPOOL pool,
                                               IDirect3DVertexBuffer8** out) {
  if (bytes == FrameVertexBufferBytes && handedBackBuffer) {
    *out = handedBackBuffer;  // with the reference the test held
    handedBackBuffer = nullptr;
    return D3D_OK;
  }
  return createBufferRedirect->original<HRESULT(STDMETHODCALLTYPE*)(
      IDirect3DDevice8*, UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8**)>()(
      d, bytes, usage, fvf, pool, out);
}

// Text that stays the same is drawn again from the frame's buffer as it is.
// When the device objects are made again, as around a Reset, the new buffer
// may be the old one's storage at the same address, emptied: the text is
// written into it again, and drawn.
TEST_F(FrameRepeats, ABufferMadeAgainAtTheOldAddressIsWrittenAgain) {
  auto draw = [&] {
    font.DrawRect(400, 100, 300, 60, 0, 0xC8FF0000);
    font.DrawScreenText(100, 300, kYellow, "Still text, the same every frame", 0, 0);
    font.DrawScreenText(100, 330, kYellow, "and a second line of it", 0, 0);
  };
  const BackBufferImage picture = Compare(draw);
  EXPECT_GT(Drawn(picture, 250, 100, 550, 160), 15000) << "the panel";
  EXPECT_GT(Drawn(picture, 100, 295, 400, 350), 500) << "the text";
  EXPECT_EQ(PixelDifferences(Draw(true, draw), picture), "") << "before";

  IDirect3DVertexBuffer8* buffer = font.frameVertexBuffer;
  buffer->AddRef();
  font.ReleaseDeviceResources();
  BYTE* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  std::memset(data, 0, FrameVertexBufferBytes);
  buffer->Unlock();
  handedBackBuffer = buffer;
  {
    TextSlotRedirect create(device, kCreateVertexBufferSlot,
                            reinterpret_cast<void*>(HandBackTheOldBuffer));
    createBufferRedirect = &create;
    ASSERT_EQ(font.CreateDeviceResources(), S_OK);
  }
  if (handedBackBuffer) handedBackBuffer->Release();  // never asked for
  handedBackBuffer = nullptr;
  ASSERT_EQ(font.frameVertexBuffer, buffer);
  for (int frame = 0; frame < 2; ++frame)
    EXPECT_EQ(PixelDifferences(Draw(true, draw), picture), "") << "after, frame " << frame;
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
