/*
 * Tests the console's screenshot command and the bitmap writer by reading back the files they
 * leave in a scratch folder. The Screenshot fixture decides what the device's front buffer
 * returns: a usable copy must be saved during the command, while a black or refused one leaves a
 * request that the next GameFrame fulfils from the back buffer. Arm has to come before each
 * command, since it resets the console, drops old requests and sets the mark from which printed
 * lines are read. The BitmapWriter tests call the save function directly on patterned surfaces.
 * Both groups rely on ParseBitmap, which rejects a malformed file before its pixels are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/command_interpreter.h"
#include "console/screenshot.h"
#include "console_test_support.h"
#include "device_fixture.h"
#include "platform/bitmap_file.h"
#include "render_hooks/interception_state.h"
#include "text_slot_redirect.h"

namespace {

using console_test::FileExists;
using console_test::PrintedSinceMark;
using console_test::ReadFileBytes;
using console_test::ScratchDirectory;
using console_test::WriteFileBytes;

// What a bitmap file holds, read field by field from its bytes.
struct Bitmap {
  std::string fault;  // empty when the file is a well-formed 32-bit bottom-up bitmap
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // top row first, as stored (high byte included)
  // Does no bounds check, and a faulty bitmap has no pixels, so callers test `fault` first and
  // stay within width and height.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Copies the bytes instead of casting the pointer, because header fields such as the size at
// offset 2 are not aligned for their type. The caller must know that offset + sizeof(T) lies
// within `bytes`.
template <typename T>
T Field(const std::string& bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

Bitmap Faulty(const char* fault) {
  Bitmap bitmap;
  bitmap.fault = fault;
  return bitmap;
}

// Checks run from the outside in: the length test comes first so that the later field reads, the
// last of which ends at byte 34, stay inside the data. The first failed check returns a Bitmap
// carrying only the reason, with zero size and no pixels.
Bitmap ParseBitmap(const std::string& bytes) {
  Bitmap bitmap;
  // A 14-byte file header followed by the 40-byte BITMAPINFOHEADER.
  constexpr size_t kHeaders = 54;
  if (bytes.size() < kHeaders) return Faulty("shorter than its headers");
  if (bytes[0] != 'B' || bytes[1] != 'M') return Faulty("no BM signature");
  if (Field<uint32_t>(bytes, 2) != bytes.size()) return Faulty("file size field differs from the file");
  if (Field<uint32_t>(bytes, 10) != kHeaders) return Faulty("pixels do not follow the headers");
  if (Field<uint32_t>(bytes, 14) != 40) return Faulty("not a BITMAPINFOHEADER");
  bitmap.width = Field<int32_t>(bytes, 18);
  bitmap.height = Field<int32_t>(bytes, 22);
  // A positive height means the bottom row is stored first; a negative one would mean top-down
  // rows, which the row copy below does not handle.
  if (bitmap.width <= 0 || bitmap.height <= 0) return Faulty("not a bottom-up bitmap of positive size");
  if (Field<uint16_t>(bytes, 26) != 1) return Faulty("planes not 1");
  if (Field<uint16_t>(bytes, 28) != 32) return Faulty("not 32 bits per pixel");
  if (Field<uint32_t>(bytes, 30) != BI_RGB) return Faulty("compressed");
  // Rows need no padding term: bitmap rows are aligned to four bytes, and four-byte pixels always
  // meet that.
  const size_t pixelBytes = static_cast<size_t>(bitmap.width) * bitmap.height * 4;
  if (bytes.size() != kHeaders + pixelBytes) return Faulty("pixel data of the wrong size");
  bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * bitmap.height);
  for (int32_t row = 0; row < bitmap.height; ++row) {
    // Turns the picture upright. For a 37 x 23 file, row 0 comes from the last stored row, at 54 +
    // 22 * 37 * 4 = 3310, and row 22 from offset 54.
    const size_t fileRow = kHeaders + static_cast<size_t>(bitmap.height - 1 - row) * bitmap.width * 4;
    std::memcpy(&bitmap.pixels[static_cast<size_t>(row) * bitmap.width], bytes.data() + fileRow,
                static_cast<size_t>(bitmap.width) * 4);
  }
  return bitmap;
}

// The platform's own bitmap reader opens the file; returns its size, or 0 x 0.
SIZE SizeAsThePlatformReadsIt(const std::string& name) {
  SIZE size = {0, 0};
  // Zero for both wanted sizes, without LR_DEFAULTSIZE, loads the picture at its own size, so the
  // result reflects the file's headers.
  auto* image = static_cast<HBITMAP>(
      LoadImageA(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!image) return size;
  BITMAP info;
  if (GetObjectA(image, sizeof(info), &info)) size = {info.bmWidth, info.bmHeight};
  DeleteObject(image);
  return size;
}

// The display's size: what a copy of the front buffer measures.
SIZE ScreenSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Measures the file twice, by ParseBitmap and by the platform's loader, so a misreading shared by
// the writer and this parser would still show. The ASSERT ends only this helper; a caller that
// goes on to read pixels must check the bitmap again itself.
void ExpectBitmapOfSize(const std::string& name, SIZE size) {
  SCOPED_TRACE("file " + name);
  const Bitmap bitmap = ParseBitmap(ReadFileBytes(name));
  ASSERT_EQ(bitmap.fault, "");
  EXPECT_EQ(bitmap.width, size.cx);
  EXPECT_EQ(bitmap.height, size.cy);
  const SIZE read = SizeAsThePlatformReadsIt(name);
  EXPECT_EQ(read.cx, size.cx);
  EXPECT_EQ(read.cy, size.cy);
}

// A generated name and its number, or -1 when `name` is not one.
int GeneratedNumber(const std::string& name) {
  const std::string prefix = "kezscreen-", suffix = ".bmp";
  // The length test rejects "kezscreen-.bmp", which has no digits, and comes first so that the
  // subtraction from name.size() cannot wrap around. A nonzero compare result means the text
  // differs.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix)) {
    return -1;
  }
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // Accepts 0 to 9999 without leading zeros: "kezscreen-7.bmp" gives 7, "kezscreen-007.bmp" gives
  // -1. The limit of four digits also keeps std::stoi from overflowing.
  if (digits.size() > 4 || (digits.size() > 1 && digits[0] == '0')) return -1;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  return std::stoi(digits);
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// What the device's front buffer gives the library in a test: the driver's
// own copy, or one of the test's, put in the device's GetFrontBuffer slot.
enum class Front {
  Real,
  Painted,       // the game's window area holds a pattern, the rest of the desktop grey
  Black,         // every pixel 0, as Wine's own Direct3D under Xvfb gives
  Failing,       // the copy is refused
  LitOutside,    // the desktop lit, the game's window area black
};
// Global because GivenFrontBuffer is a plain function called through the device's method slot and
// has no other way to learn the running test's choice. Arm sets it, and TearDown puts it back to
// Real.
Front frontGiven = Front::Real;

constexpr uint32_t kDesktop = 0xFF606870;
constexpr D3DCOLOR kGameSky = 0xFF2050A0, kGameSquare = 0xFFF08020;
constexpr D3DRECT kSquare = {40, 30, 140, 90};

// The colour depends on the position, so a shifted or flipped copy does not match. The 0x80 in
// blue keeps each pixel from being black, which would look like an empty front buffer. At (10, 20)
// red is 30, green 100 and blue 30 | 0x80 = 158, giving 0xFF1E649E.
uint32_t PaintedPixel(LONG x, LONG y) {
  return 0xFF000000u | static_cast<uint32_t>((x * 3) & 0xFF) << 16 |
         static_cast<uint32_t>((y * 5) & 0xFF) << 8 | static_cast<uint32_t>((x + y) & 0x7F) | 0x80u;
}

// GetClientRect reports the area with its corner at 0,0; adding the corner's screen position makes
// it comparable with pixels of a screen copy. Right and bottom are exclusive, as PtInRect also
// treats them.
RECT ClientOnScreen(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(&client, origin.x, origin.y);
  return client;
}

// Stands in for the device's GetFrontBuffer and fills the whole surface it is handed according to
// frontGiven. Black needs no branch, because `pixel` starts at 0, and Real does not arrive here,
// because Arm then installs no redirect. It reads hostWindow for the game's area, so Arm must have
// set that first.
HRESULT STDMETHODCALLTYPE GivenFrontBuffer(IDirect3DDevice8*, IDirect3DSurface8* surface) {
  if (frontGiven == Front::Failing) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  if (FAILED(surface->GetDesc(&desc)) || FAILED(surface->LockRect(&locked, nullptr, 0)))
    return D3DERR_INVALIDCALL;
  const RECT game = ClientOnScreen(hostWindow);
  for (LONG y = 0; y < static_cast<LONG>(desc.Height); ++y) {
    // Rows are stepped by Pitch in bytes, which may be larger than Width * 4.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch);
    for (LONG x = 0; x < static_cast<LONG>(desc.Width); ++x) {
      const POINT p = {x, y};
      const bool inGame = PtInRect(&game, p) != 0;
      uint32_t pixel = 0;
      if (frontGiven == Front::Painted) pixel = inGame ? PaintedPixel(x, y) : kDesktop;
      if (frontGiven == Front::LitOutside) pixel = inGame ? 0 : kDesktop;
      row[x] = pixel;
    }
  }
  surface->UnlockRect();
  return D3D_OK;
}

// Fixture for the command tests. Each test starts armed with a painted front buffer and usually
// calls Arm again to choose another one; files are written to and listed from `folder`.
class Screenshot : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // code below would go on with a window that may not exist.
    if (HasFatalFailure()) return;
    // GetFrontBuffer copies the screen with the window's client area where it
    // is on the screen; with that area in the screen's corner, the windowed
    // device's picture lies wholly inside the screen-sized surface, as the
    // game's full-screen picture does.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    RECT frame;
    GetWindowRect(window, &frame);
    // Moves the frame by minus the client corner's position. With the frame at (100, 100) and the
    // client corner at (104, 123), the frame goes to (-4, -23) and the client area starts at (0,
    // 0).
    SetWindowPos(window, nullptr, frame.left - origin.x, frame.top - origin.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    Arm();
  }
  void TearDown() override {
    // The redirect was built on the device, so it is destroyed before the base teardown runs.
    // Pending requests are dropped too, so that none is carried over into the next test.
    frontRedirect.reset();
    frontGiven = Front::Real;
    DropAskedScreenshots();
    hostWindow = nullptr;
    console_test::ResetConsole();
    DeviceTest::TearDown();
  }

  // A console as after the host made its device, with the front buffer given.
  void Arm(bool withDevice = true, Front front = Front::Painted) {
    console_test::ResetConsole();
    DropAskedScreenshots();
    capturedDevice = withDevice ? device : nullptr;
    hostWindow = window;
    frontGiven = front;
    // Emptied before a new one is made: make_unique would otherwise build the new redirect while
    // the old one still held the same slot, and the old one would be destroyed after it.
    frontRedirect.reset();
    if (front != Front::Real)
      frontRedirect = std::make_unique<TextSlotRedirect>(
          device, kGetFrontBufferSlot, reinterpret_cast<void*>(&GivenFrontBuffer));
    // Printed last, so PrintedSinceMark returns just the lines that follow this call.
    PrintToChat(console_test::kLogMark);
  }

  // The game set to a resolution smaller than the screen: its window's client
  // area and its back buffer both `width` x `height`.
  void GameSize(UINT width, UINT height) {
    RECT r = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    // Grows the wanted client size by the borders and caption of the window's own style, since
    // SetWindowPos takes the outer size. SWP_NOMOVE then keeps the client corner where SetUp put
    // it.
    AdjustWindowRect(&r, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE);
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    D3DPRESENT_PARAMETERS pp = PresentParameters();
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
  }

  // One frame of the game, a sky with a square, ended as the library's EndScene
  // ends it: the captures asked for since the last frame are taken from it.
  void GameFrame() {
    BeginFrame(kGameSky);
    device->Clear(1, &kSquare, D3DCLEAR_TARGET, kGameSquare, 1.0f, 0);
    EndFrame();
    // Comes after EndFrame so that the back buffer holds the finished picture. It is handed
    // `device` directly, so it also runs in the cases where capturedDevice is null.
    TakeAskedScreenshots(device);
  }

  // The file holds the game's frame, pixel for pixel, at the back buffer's size.
  void ExpectGameFrame(const std::string& name, SIZE size) {
    SCOPED_TRACE("file " + name);
    const Bitmap bitmap = ParseBitmap(ReadFileBytes(name));
    ASSERT_EQ(bitmap.fault, "");
    ASSERT_EQ(bitmap.width, size.cx);
    ASSERT_EQ(bitmap.height, size.cy);
    // Mismatches are counted and reported once; an expectation per pixel could print 480,000
    // failures for an 800 x 600 picture.
    int wrong = 0;
    for (int y = 0; y < bitmap.height; ++y)
      for (int x = 0; x < bitmap.width; ++x) {
        const bool inSquare = x >= kSquare.x1 && x < kSquare.x2 && y >= kSquare.y1 && y < kSquare.y2;
        // The mask removes the alpha of the drawn colour but not the file's top byte, so a file
        // pixel whose top byte is not zero counts as wrong.
        wrong += bitmap.At(x, y) != ((inSquare ? kGameSquare : kGameSky) & 0xFFFFFFu);
      }
    EXPECT_EQ(wrong, 0) << "pixels that are not the game's frame";
  }

  // The file holds the front buffer as given: the pattern where the game's
  // window lies, the desktop elsewhere, at the display's size.
  void ExpectPaintedScreen(const std::string& name) {
    SCOPED_TRACE("file " + name);
    ExpectBitmapOfSize(name, ScreenSize());
    const Bitmap bitmap = ParseBitmap(ReadFileBytes(name));
    // Repeated because the ASSERT inside ExpectBitmapOfSize does not end this function. A faulty
    // file has width 0 and stops here, before any pixel is read.
    ASSERT_EQ(bitmap.width, ScreenSize().cx);
    // The window's place is read now, not at the time of the capture, so a test must not move or
    // resize the window between the two.
    const RECT game = ClientOnScreen(window);
    int wrong = 0;
    for (int y = 0; y < bitmap.height; ++y)
      for (int x = 0; x < bitmap.width; ++x) {
        const POINT p = {x, y};
        const uint32_t given = PtInRect(&game, p) ? PaintedPixel(x, y) : kDesktop;
        wrong += bitmap.At(x, y) != (given & 0xFFFFFFu);
      }
    EXPECT_EQ(wrong, 0) << "pixels that are not the front buffer's";
  }

  // Null when the device's own front buffer is in use.
  std::unique_ptr<TextSlotRedirect> frontRedirect;
  GuardedLinkBlock block;
  ScratchDirectory folder;
};

TEST_F(Screenshot, FrontBufferShowingTheGameIsSavedAtOnceAtTheDisplaysSize) {
  struct Case {
    const char* label;
    UINT width, height;
  };
  const Case cases[] = {{"game the screen's size", 800, 600},
                        {"game in a window smaller than the screen", 640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameSize(c.width, c.height);
    Arm();
    EXPECT_FALSE(ExecuteCommand("screenshot front.bmp", false));
    EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{"screenshot saved."});
    ExpectPaintedScreen("front.bmp");
    ASSERT_TRUE(DeleteFileA("front.bmp"));
    // A request left pending by mistake would write a file during this frame, and the empty folder
    // shows that none was.
    GameFrame();
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{}) << "nothing left for the next frame";
  }
}

// Checks both halves of a delayed capture: the command alone prints nothing and writes nothing,
// then the next frame brings the message and the file. The LitOutside case shows that the decision
// rests on the game's window area, as its copy is far from black as a whole. The file has the back
// buffer's size, 640 x 480 there, not the display's.
TEST_F(Screenshot, FrontBufferShowingNothingTakesTheNextFramesBackBuffer) {
  struct Case {
    const char* label;
    Front front;
    UINT width, height;
  };
  const Case cases[] = {
      {"black copy", Front::Black, 800, 600},
      {"refused copy", Front::Failing, 800, 600},
      {"black copy, window smaller than the screen", Front::Black, 640, 480},
      {"desktop lit around a black window", Front::LitOutside, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameSize(c.width, c.height);
    Arm(true, c.front);
    EXPECT_FALSE(ExecuteCommand("screenshot back.bmp", false));
    EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{}) << "no reply before the picture";
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
    GameFrame();
    EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{"screenshot saved."});
    ExpectGameFrame("back.bmp", {static_cast<LONG>(c.width), static_cast<LONG>(c.height)});
    ExpectBitmapOfSize("back.bmp", {static_cast<LONG>(c.width), static_cast<LONG>(c.height)});
    // A second frame must add no message, which shows that the first one used up the request.
    GameFrame();
    EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{"screenshot saved."}) << "taken once";
    ASSERT_TRUE(DeleteFileA("back.bmp"));
  }
}

// Whatever this driver's front buffer gives: the file holds what the game drew.
TEST_F(Screenshot, SavedPictureHoldsWhatTheGameDrewOnThisDriver) {
  Arm(true, Front::Real);
  ShowWindow(window, SW_SHOWNA);
  GameFrame();
  device->Present(nullptr, nullptr, nullptr, nullptr);  // the frame on the screen
  EXPECT_FALSE(ExecuteCommand("screenshot real.bmp", false));
  // The moment of the reply tells which source was used: a message before another frame has been
  // drawn means the front buffer was good enough.
  const bool fromFront = PrintedSinceMark() == std::vector<std::string>{"screenshot saved."};
  std::printf("front buffer on this driver: %s\n",
              fromFront ? "holds the picture, saved at once" : "holds nothing seen, back buffer taken");
  if (!fromFront) {
    EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{});
    GameFrame();
    EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{"screenshot saved."});
    ExpectGameFrame("real.bmp", {static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)});
  } else {
    // The screen's copy, the game's frame where its window lies.
    ExpectBitmapOfSize("real.bmp", ScreenSize());
    const Bitmap bitmap = ParseBitmap(ReadFileBytes("real.bmp"));
    const RECT game = ClientOnScreen(window);
    ASSERT_EQ(bitmap.fault, "");
    int wrong = 0;
    // Only the window's part of the screen copy is compared, cut off at the bitmap's edges in case
    // the window reaches past the display.
    for (int y = game.top; y < game.bottom && y < bitmap.height; ++y)
      for (int x = game.left; x < game.right && x < bitmap.width; ++x) {
        // kSquare is given in back buffer coordinates, so the screen position is first taken back
        // to the window's corner.
        const int gx = x - game.left, gy = y - game.top;
        const bool inSquare = gx >= kSquare.x1 && gx < kSquare.x2 && gy >= kSquare.y1 && gy < kSquare.y2;
        // Compared with a tolerance instead of exactly, because this picture has been through the
        // display.
        wrong += !ColourNear(bitmap.At(x, y), (inSquare ? kGameSquare : kGameSky) & 0xFFFFFFu, 2);
      }
    EXPECT_EQ(wrong, 0) << "pixels of the game's window that are not its frame";
  }
  ShowWindow(window, SW_HIDE);
}

TEST_F(Screenshot, NamedCaptureWritesABitmapUnderThatName) {
  ASSERT_TRUE(CreateDirectoryA("sub", nullptr));
  struct Case {
    const char* line;
    std::vector<std::string> entries;  // the folder afterwards
    const char* file;
  };
  // The rows build on each other, as files stay in the folder between them. The name ends at the
  // first space, so "my shot.bmp" creates "my". The extension does not change the contents:
  // shot.jpg is still parsed as a bitmap. sub\x.bmp lies inside "sub", so the listing does not
  // grow.
  const Case cases[] = {
      {"screenshot shot.jpg", {"shot.jpg", "sub"}, "shot.jpg"},
      {"screenshot my shot.bmp", {"my", "shot.jpg", "sub"}, "my"},
      {"  SCREENSHOT   sub\\x.bmp", {"my", "shot.jpg", "sub"}, "sub\\x.bmp"},
      {"screenshot shot.jpg", {"my", "shot.jpg", "sub"}, "shot.jpg"},  // replaced in place
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Arm();
    EXPECT_FALSE(ExecuteCommand(c.line, false));
    EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{"screenshot saved."});
    EXPECT_EQ(Sorted(folder.Entries()), c.entries);
    ExpectPaintedScreen(c.file);
  }
}

TEST_F(Screenshot, SilentCaptureSavesWithoutAMessage) {
  for (Front front : {Front::Painted, Front::Black}) {
    SCOPED_TRACE(front == Front::Painted ? "from the front buffer" : "from the back buffer");
    Arm(true, front);
    ExecuteCommand("screenshot quiet.bmp", true);
    // Drawn for both sources: the black case needs it to get its file, and in the painted case it
    // shows that no late message follows.
    GameFrame();
    EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{});
    if (front == Front::Painted) ExpectPaintedScreen("quiet.bmp");
    else ExpectGameFrame("quiet.bmp", {static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)});
    ASSERT_TRUE(DeleteFileA("quiet.bmp"));
  }
}

TEST_F(Screenshot, QuickGeneratedCapturesGiveABitmapEach) {
  // Four asked before a frame is drawn all take that frame; a fifth is refused.
  Arm(true, Front::Black);
  for (int i = 0; i < 5; ++i) ExecuteCommand(i % 2 ? "Screenshot" : "screenshot", false);
  // The refusal is printed at once, while the four accepted requests stay quiet until the frame.
  // That is why the failure comes first in the full list below.
  EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{"screenshot failed."});
  GameFrame();
  EXPECT_EQ(PrintedSinceMark(), (std::vector<std::string>{"screenshot failed.", "screenshot saved.",
                                                          "screenshot saved.", "screenshot saved.",
                                                          "screenshot saved."}));
  std::vector<std::string> entries = folder.Entries();
  // Four separate entries show that captures taken from the same frame do not overwrite one
  // another.
  ASSERT_EQ(entries.size(), 4u);
  for (const std::string& name : entries) {
    const int number = GeneratedNumber(name);
    EXPECT_GE(number, 0) << name;
    EXPECT_LT(number, 10000) << name;
    ExpectGameFrame(name, {static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)});
  }

  SCOPED_TRACE("two from the front buffer");
  // Clears the folder so that the count of two below covers the new captures alone.
  for (const std::string& name : entries) DeleteFileA(name.c_str());
  Arm();
  ExecuteCommand("screenshot", false);
  ExecuteCommand("Screenshot", false);
  EXPECT_EQ(PrintedSinceMark(), (std::vector<std::string>{"screenshot saved.", "screenshot saved."}));
  entries = folder.Entries();
  ASSERT_EQ(entries.size(), 2u);
  for (const std::string& name : entries) {
    EXPECT_GE(GeneratedNumber(name), 0) << name;
    ExpectPaintedScreen(name);
  }
}

TEST_F(Screenshot, GeneratedNameAlreadyTakenIsSkipped) {
  for (Front front : {Front::Painted, Front::Black}) {
    SCOPED_TRACE(front == Front::Painted ? "from the front buffer" : "from the back buffer");
    Arm(true, front);
    SeedScreenshotNames(4321);
    ExecuteCommand("screenshot", false);
    GameFrame();
    const std::vector<std::string> first = folder.Entries();
    ASSERT_EQ(first.size(), 1u);
    // Replaces the picture with a known text, so that a second capture writing over this file
    // would be noticed even if its pixels were the same.
    WriteFileBytes(first[0], "an earlier capture");

    // Reseeding makes the clash certain instead of a matter of luck: the first number drawn
    // belongs to a file that exists, so a second file must appear under another name.
    SeedScreenshotNames(4321);  // draws the same number again
    ExecuteCommand("screenshot", false);
    GameFrame();
    EXPECT_EQ(PrintedSinceMark(), (std::vector<std::string>{"screenshot saved.", "screenshot saved."}));
    const std::vector<std::string> entries = folder.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(ReadFileBytes(first[0]), "an earlier capture");
    for (const std::string& name : entries) {
      EXPECT_GE(GeneratedNumber(name), 0) << name;
      DeleteFileA(name.c_str());
    }
  }
}

TEST_F(Screenshot, FailuresPrintTheirMessageAndLeaveNoFile) {
  struct Case {
    const char* label;
    const char* line;
    bool silent;
    bool device;
    Front front;
    std::vector<std::string> printed;  // after the command and the frame that follows it
  };
  // The expected text depends on the form of the command: a failed named capture prints
  // "screenshot failed", while a failed generated one ends with a full stop. A null line stands
  // for longLine, which is built at run time from 300 characters, more than the 260 of MAX_PATH.
  const Case cases[] = {
      {"folder that does not exist", "screenshot nofolder/x.bmp", false, true, Front::Painted,
       {"screenshot failed"}},
      {"folder that does not exist, back buffer", "screenshot nofolder/x.bmp", false, true,
       Front::Black, {"screenshot failed"}},
      {"folder that does not exist, silent", "screenshot nofolder/x.bmp", true, true,
       Front::Black, {}},
      {"no device yet, named", "screenshot x.bmp", false, false, Front::Painted,
       {"screenshot failed"}},
      {"no device yet, generated", "screenshot", false, false, Front::Painted,
       {"screenshot failed."}},
      {"no device yet, silent", "screenshot", true, false, Front::Painted, {}},
      {"a name longer than a path", nullptr, false, true, Front::Black, {"screenshot failed"}},
  };
  const std::string longLine = "screenshot " + std::string(300, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Arm(c.device, c.front);
    EXPECT_FALSE(ExecuteCommand(c.line ? c.line : longLine.c_str(), c.silent));
    // Run even where the command has already failed, so that a request wrongly left pending would
    // show up as an extra message or file.
    GameFrame();
    EXPECT_EQ(PrintedSinceMark(), c.printed);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
  }
}

// ---- the bitmap writer on its own ----

constexpr UINT kSurfaceWidth = 37;
constexpr UINT kSurfaceHeight = 23;

// Mixes both coordinates into the value and fills the top byte, so that the tests can see the
// writer clear it. At (1, 1) the result is 0x26050904. Formats of 16 bits a pixel take only the
// low half, 0x0904.
uint32_t PatternPixel(UINT x, UINT y) {
  return ((x * 31 + y * 7) & 0xFF) << 24 | ((x * 5) & 0xFF) << 16 | ((y * 9) & 0xFF) << 8 |
         ((x * y + 3) & 0xFF);
}

// The colour a pattern pixel stands for in `format`, each channel scaled to 0..255.
uint32_t SurfaceColour(D3DFORMAT format, UINT x, UINT y) {
  const uint32_t pixel = PatternPixel(x, y);
  if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) return pixel & 0x00FFFFFF;
  const uint32_t v = pixel & 0xFFFF;
  const bool sixBitGreen = format == D3DFMT_R5G6B5;
  // Splits the 16 bits as 5-6-5, or as 5-5-5 with the top bit ignored. For 0x0904 in R5G6B5 this
  // gives red 1, green 8 and blue 4, which scale to 8, 32 and 33, so the colour is 0x082021.
  const uint32_t r = sixBitGreen ? v >> 11 : (v >> 10) & 0x1F;
  const uint32_t g = sixBitGreen ? (v >> 5) & 0x3F : (v >> 5) & 0x1F;
  const uint32_t b = v & 0x1F;
  const uint32_t gMax = sixBitGreen ? 63 : 31;
  // Adding max / 2 rounds to the nearest value instead of down: 1 of 31 becomes (255 + 15) / 31 =
  // 8.
  auto scale = [](uint32_t value, uint32_t max) { return (value * 255 + max / 2) / max; };
  return scale(r, 31) << 16 | scale(g, gMax) << 8 | scale(b, 31);
}

class BitmapWriter : public DeviceTest {
 protected:
  // Returns a surface that the caller must release, or null if it could not be created. If locking
  // fails, the failure is recorded and the unfilled surface is still returned, so that it can be
  // released.
  IDirect3DSurface8* FilledSurface(D3DFORMAT format) {
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(device->CreateImageSurface(kSurfaceWidth, kSurfaceHeight, format, &surface))) {
      ADD_FAILURE() << "CreateImageSurface failed";
      return nullptr;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, 0))) {
      ADD_FAILURE() << "LockRect failed";
      return surface;
    }
    for (UINT y = 0; y < kSurfaceHeight; ++y) {
      auto* row = reinterpret_cast<unsigned char*>(locked.pBits) + y * locked.Pitch;
      for (UINT x = 0; x < kSurfaceWidth; ++x) {
        if (format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A4R4G4B4) {
          // The cast keeps the low 16 bits, the same half that SurfaceColour decodes.
          const uint16_t pixel = static_cast<uint16_t>(PatternPixel(x, y));
          std::memcpy(row + x * 2, &pixel, 2);
        } else {
          const uint32_t pixel = PatternPixel(x, y);
          std::memcpy(row + x * 4, &pixel, 4);
        }
      }
    }
    surface->UnlockRect();
    return surface;
  }

  ScratchDirectory folder;
};

TEST_F(BitmapWriter, FileHoldsTheSurfacePixelForPixel) {
  struct Case {
    const char* label;
    D3DFORMAT format;
    bool wholeSurface;
    RECT rect;
  };
  const Case cases[] = {
      {"whole A8R8G8B8 surface, no rectangle", D3DFMT_A8R8G8B8, true, {}},
      {"whole X8R8G8B8 surface, no rectangle", D3DFMT_X8R8G8B8, true, {}},
      {"rectangle of the whole surface", D3DFMT_A8R8G8B8, false, {0, 0, 37, 23}},
      {"inner rectangle", D3DFMT_A8R8G8B8, false, {5, 3, 20, 17}},
      {"one pixel", D3DFMT_A8R8G8B8, false, {36, 22, 37, 23}},
      {"whole R5G6B5 surface", D3DFMT_R5G6B5, true, {}},
      {"inner rectangle of an X1R5G5B5 surface", D3DFMT_X1R5G5B5, false, {5, 3, 20, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IDirect3DSurface8* surface = FilledSurface(c.format);
    ASSERT_NE(surface, nullptr);
    // The area in surface coordinates, whether or not a rectangle is passed. File pixel (0, 0)
    // corresponds to (area.left, area.top), for example (5, 3) for the inner rectangle.
    const RECT area = c.wholeSurface ? RECT{0, 0, kSurfaceWidth, kSurfaceHeight} : c.rect;
    const HRESULT hr =
        D3DXSaveSurfaceToFileA("pattern.bmp", D3DXIFF_BMP, surface, nullptr,
                               c.wholeSurface ? nullptr : &c.rect);
    // Released before the result is asserted, so a failed save does not leave the surface held.
    surface->Release();
    ASSERT_EQ(hr, D3D_OK);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"pattern.bmp"});

    const Bitmap bitmap = ParseBitmap(ReadFileBytes("pattern.bmp"));
    ASSERT_EQ(bitmap.fault, "");
    ASSERT_EQ(bitmap.width, area.right - area.left);
    ASSERT_EQ(bitmap.height, area.bottom - area.top);
    for (int y = 0; y < bitmap.height; ++y) {
      for (int x = 0; x < bitmap.width; ++x) {
        // Colour as the surface held it; the unused top byte written as zero.
        const uint32_t expected = SurfaceColour(c.format, area.left + x, area.top + y);
        // `expected` has a zero top byte, so exact equality also checks that byte for the 32-bit
        // formats. The 16-bit ones allow a rounding difference of 1 and therefore test the byte
        // separately.
        if (c.format == D3DFMT_A8R8G8B8 || c.format == D3DFMT_X8R8G8B8) {
          ASSERT_EQ(bitmap.At(x, y), expected) << "pixel " << x << "," << y;
        } else {
          ASSERT_TRUE(ColourNear(bitmap.At(x, y), expected, 1) && bitmap.At(x, y) >> 24 == 0)
              << "pixel " << x << "," << y << ": " << std::hex << bitmap.At(x, y) << " for " << expected;
        }
      }
    }

    // The platform's reader agrees on size and on which way up the picture is.
    auto* image = static_cast<HBITMAP>(LoadImageA(nullptr, "pattern.bmp", IMAGE_BITMAP, 0, 0,
                                                  LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(image, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, image);
    // The four corners reveal a flipped or mirrored picture, and the fifth point lies off centre.
    // In the one-pixel case all five fall on (0, 0).
    const POINT probes[] = {{0, 0},
                            {bitmap.width - 1, 0},
                            {0, bitmap.height - 1},
                            {bitmap.width - 1, bitmap.height - 1},
                            {bitmap.width / 2, bitmap.height / 3}};
    for (const POINT& p : probes) {
      const uint32_t pixel = SurfaceColour(c.format, area.left + p.x, area.top + p.y);
      if (c.format != D3DFMT_A8R8G8B8 && c.format != D3DFMT_X8R8G8B8) continue;  // rounded: checked above
      // COLORREF keeps red in its lowest byte, the reverse of the surface's order, so the channels
      // are repacked.
      const COLORREF expected = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
      EXPECT_EQ(GetPixel(dc, p.x, p.y), expected) << "probe " << p.x << "," << p.y;
    }
    // The bitmap must be out of the device context before DeleteObject can delete it.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(image);
  }
}

TEST_F(BitmapWriter, RefusedSavesReturnFailureAndLeaveNothing) {
  IDirect3DSurface8* surface = FilledSurface(D3DFMT_A8R8G8B8);
  IDirect3DSurface8* sixteenBit = FilledSurface(D3DFMT_A4R4G4B4);
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(sixteenBit, nullptr);
  // Each rectangle breaks one rule for the 37 x 23 surface: this one ends at 38, one column too
  // far, the next has no width, and the last starts at -1.
  const RECT outside = {30, 0, 38, 23};
  const RECT empty = {5, 5, 5, 10};
  const RECT negative = {-1, 0, 10, 10};
  struct Case {
    const char* label;
    const char* name;
    int fileFormat;
    IDirect3DSurface8* surface;
    const RECT* rect;
  };
  const Case cases[] = {
      {"folder that does not exist", "nofolder\\x.bmp", D3DXIFF_BMP, surface, nullptr},
      {"not the bitmap file format", "x.jpg", 1, surface, nullptr},
      {"a format of four bits a channel", "x.bmp", D3DXIFF_BMP, sixteenBit, nullptr},
      {"rectangle past the surface", "x.bmp", D3DXIFF_BMP, surface, &outside},
      {"empty rectangle", "x.bmp", D3DXIFF_BMP, surface, &empty},
      {"rectangle before the surface", "x.bmp", D3DXIFF_BMP, surface, &negative},
      {"no surface", "x.bmp", D3DXIFF_BMP, nullptr, nullptr},
      {"no name", nullptr, D3DXIFF_BMP, surface, nullptr},
      {"empty name", "", D3DXIFF_BMP, surface, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Failure codes of type HRESULT are negative, so this accepts any of them without fixing which
    // one is returned.
    EXPECT_LT(D3DXSaveSurfaceToFileA(c.name, c.fileFormat, c.surface, nullptr, c.rect), 0);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
  }
  surface->Release();
  sixteenBit->Release();
}

TEST_F(BitmapWriter, FailedWriteLeavesTheEarlierFileWhole) {
  IDirect3DSurface8* surface = FilledSurface(D3DFMT_A8R8G8B8);
  ASSERT_NE(surface, nullptr);
  WriteFileBytes("keep.bmp", "an earlier picture");
  // The file is written beside its target first; a folder in that place makes
  // the write fail before the target is touched.
  ASSERT_TRUE(CreateDirectoryA("keep.bmp.kez-part", nullptr));
  EXPECT_LT(D3DXSaveSurfaceToFileA("keep.bmp", D3DXIFF_BMP, surface, nullptr, nullptr), 0);
  EXPECT_EQ(ReadFileBytes("keep.bmp"), "an earlier picture");
  RemoveDirectoryA("keep.bmp.kez-part");
  // The same call succeeds once the folder is gone, which shows that the folder alone caused the
  // failure. The final listing shows that the temporary file does not remain beside its target.
  EXPECT_EQ(D3DXSaveSurfaceToFileA("keep.bmp", D3DXIFF_BMP, surface, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(ParseBitmap(ReadFileBytes("keep.bmp")).fault, "");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"keep.bmp"});
  surface->Release();
}

}  // namespace
