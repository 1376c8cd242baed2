#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/command_interpreter.h"
#include "console/screenshot.h"
#include "console_test_support.h"
#include "device_fixture.h"
#include "platform/bitmap_file.h"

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
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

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

Bitmap ParseBitmap(const std::string& bytes) {
  Bitmap bitmap;
  constexpr size_t kHeaders = 54;
  if (bytes.size() < kHeaders) return Faulty("shorter than its headers");
  if (bytes[0] != 'B' || bytes[1] != 'M') return Faulty("no BM signature");
  if (Field<uint32_t>(bytes, 2) != bytes.size()) return Faulty("file size field differs from the file");
  if (Field<uint32_t>(bytes, 10) != kHeaders) return Faulty("pixels do not follow the headers");
  if (Field<uint32_t>(bytes, 14) != 40) return Faulty("not a BITMAPINFOHEADER");
  bitmap.width = Field<int32_t>(bytes, 18);
  bitmap.height = Field<int32_t>(bytes, 22);
  if (bitmap.width <= 0 || bitmap.height <= 0) return Faulty("not a bottom-up bitmap of positive size");
  if (Field<uint16_t>(bytes, 26) != 1) return Faulty("planes not 1");
  if (Field<uint16_t>(bytes, 28) != 32) return Faulty("not 32 bits per pixel");
  if (Field<uint32_t>(bytes, 30) != BI_RGB) return Faulty("compressed");
  const size_t pixelBytes = static_cast<size_t>(bitmap.width) * bitmap.height * 4;
  if (bytes.size() != kHeaders + pixelBytes) return Faulty("pixel data of the wrong size");
  bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * bitmap.height);
  for (int32_t row = 0; row < bitmap.height; ++row) {
    const size_t fileRow = kHeaders + static_cast<size_t>(bitmap.height - 1 - row) * bitmap.width * 4;
    std::memcpy(&bitmap.pixels[static_cast<size_t>(row) * bitmap.width], bytes.data() + fileRow,
                static_cast<size_t>(bitmap.width) * 4);
  }
  return bitmap;
}

// The platform's own bitmap reader opens the file; returns its size, or 0 x 0.
SIZE SizeAsThePlatformReadsIt(const std::string& name) {
  SIZE size = {0, 0};
  auto* image = static_cast<HBITMAP>(
      LoadImageA(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!image) return size;
  BITMAP info;
  if (GetObjectA(image, sizeof(info), &info)) size = {info.bmWidth, info.bmHeight};
  DeleteObject(image);
  return size;
}

// The primary screen's size, as the overlay takes it on its first frame.
SIZE ScreenSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

void ExpectScreenSizedBitmap(const std::string& name) {
  SCOPED_TRACE("file " + name);
  const Bitmap bitmap = ParseBitmap(ReadFileBytes(name));
  ASSERT_EQ(bitmap.fault, "");
  EXPECT_EQ(bitmap.width, ScreenSize().cx);
  EXPECT_EQ(bitmap.height, ScreenSize().cy);
  const SIZE read = SizeAsThePlatformReadsIt(name);
  EXPECT_EQ(read.cx, ScreenSize().cx);
  EXPECT_EQ(read.cy, ScreenSize().cy);
}

// A generated name and its number, or -1 when `name` is not one.
int GeneratedNumber(const std::string& name) {
  const std::string prefix = "kezscreen-", suffix = ".bmp";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix)) {
    return -1;
  }
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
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

class Screenshot : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (HasFatalFailure()) return;
    // GetFrontBuffer copies the screen with the window's client area where it
    // is on the screen; with that area in the screen's corner, the windowed
    // device's picture lies wholly inside the screen-sized surface, as the
    // game's full-screen picture does.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    RECT frame;
    GetWindowRect(window, &frame);
    SetWindowPos(window, nullptr, frame.left - origin.x, frame.top - origin.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    Arm();
  }
  void TearDown() override {
    console_test::ResetConsole();
    DeviceTest::TearDown();
  }

  // A console as after the host's first frame: device captured, screen size taken.
  void Arm(bool withDevice = true) {
    console_test::ResetConsole();
    capturedDevice = withDevice ? device : nullptr;
    screenWidth = static_cast<uint32_t>(ScreenSize().cx);
    screenHeight = static_cast<uint32_t>(ScreenSize().cy);
    PrintToChat(console_test::kLogMark);
  }

  GuardedLinkBlock block;
  ScratchDirectory folder;
};

TEST_F(Screenshot, NamedCaptureWritesAScreenSizedBitmapUnderThatName) {
  ASSERT_TRUE(CreateDirectoryA("sub", nullptr));
  struct Case {
    const char* line;
    std::vector<std::string> entries;  // the folder afterwards
    const char* file;
  };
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
    ExpectScreenSizedBitmap(c.file);
  }
}

TEST_F(Screenshot, SilentCaptureSavesWithoutAMessage) {
  ExecuteCommand("screenshot quiet.bmp", true);
  EXPECT_EQ(PrintedSinceMark(), std::vector<std::string>{});
  ExpectScreenSizedBitmap("quiet.bmp");
}

TEST_F(Screenshot, TwoQuickGeneratedCapturesGiveTwoBitmaps) {
  ExecuteCommand("screenshot", false);
  ExecuteCommand("Screenshot", false);
  EXPECT_EQ(PrintedSinceMark(), (std::vector<std::string>{"screenshot saved.", "screenshot saved."}));
  const std::vector<std::string> entries = folder.Entries();
  ASSERT_EQ(entries.size(), 2u);
  for (const std::string& name : entries) {
    const int number = GeneratedNumber(name);
    EXPECT_GE(number, 0) << name;
    EXPECT_LT(number, 10000) << name;
    ExpectScreenSizedBitmap(name);
  }
}

TEST_F(Screenshot, GeneratedNameAlreadyTakenIsSkipped) {
  SeedScreenshotNames(4321);
  ExecuteCommand("screenshot", false);
  const std::vector<std::string> first = folder.Entries();
  ASSERT_EQ(first.size(), 1u);
  WriteFileBytes(first[0], "an earlier capture");

  SeedScreenshotNames(4321);  // draws the same number again
  ExecuteCommand("screenshot", false);
  EXPECT_EQ(PrintedSinceMark(), (std::vector<std::string>{"screenshot saved.", "screenshot saved."}));
  const std::vector<std::string> entries = folder.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(ReadFileBytes(first[0]), "an earlier capture");
  for (const std::string& name : entries) {
    if (name == first[0]) continue;
    EXPECT_GE(GeneratedNumber(name), 0) << name;
    ExpectScreenSizedBitmap(name);
  }
}

TEST_F(Screenshot, FailuresPrintTheirMessageAndLeaveNoFile) {
  struct Case {
    const char* label;
    const char* line;
    bool silent;
    bool device;
    std::vector<std::string> printed;
  };
  const Case cases[] = {
      {"folder that does not exist", "screenshot nofolder/x.bmp", false, true,
       {"screenshot failed"}},
      {"folder that does not exist, silent", "screenshot nofolder/x.bmp", true, true, {}},
      {"no device yet, named", "screenshot x.bmp", false, false, {"screenshot failed"}},
      {"no device yet, generated", "screenshot", false, false, {"screenshot failed."}},
      {"no device yet, silent", "screenshot", true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Arm(c.device);
    EXPECT_FALSE(ExecuteCommand(c.line, c.silent));
    EXPECT_EQ(PrintedSinceMark(), c.printed);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
  }
}

// ---- the bitmap writer on its own ----

constexpr UINT kSurfaceWidth = 37;
constexpr UINT kSurfaceHeight = 23;

uint32_t PatternPixel(UINT x, UINT y) {
  return ((x * 31 + y * 7) & 0xFF) << 24 | ((x * 5) & 0xFF) << 16 | ((y * 9) & 0xFF) << 8 |
         ((x * y + 3) & 0xFF);
}

class BitmapWriter : public DeviceTest {
 protected:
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
        if (format == D3DFMT_R5G6B5) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IDirect3DSurface8* surface = FilledSurface(c.format);
    ASSERT_NE(surface, nullptr);
    const RECT area = c.wholeSurface ? RECT{0, 0, kSurfaceWidth, kSurfaceHeight} : c.rect;
    const HRESULT hr =
        D3DXSaveSurfaceToFileA("pattern.bmp", D3DXIFF_BMP, surface, nullptr,
                               c.wholeSurface ? nullptr : &c.rect);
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
        const uint32_t expected = PatternPixel(area.left + x, area.top + y) & 0x00FFFFFF;
        ASSERT_EQ(bitmap.At(x, y), expected) << "pixel " << x << "," << y;
      }
    }

    // The platform's reader agrees on size and on which way up the picture is.
    auto* image = static_cast<HBITMAP>(LoadImageA(nullptr, "pattern.bmp", IMAGE_BITMAP, 0, 0,
                                                  LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(image, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, image);
    const POINT probes[] = {{0, 0},
                            {bitmap.width - 1, 0},
                            {0, bitmap.height - 1},
                            {bitmap.width - 1, bitmap.height - 1},
                            {bitmap.width / 2, bitmap.height / 3}};
    for (const POINT& p : probes) {
      const uint32_t pixel = PatternPixel(area.left + p.x, area.top + p.y);
      const COLORREF expected = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
      EXPECT_EQ(GetPixel(dc, p.x, p.y), expected) << "probe " << p.x << "," << p.y;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(image);
  }
}

TEST_F(BitmapWriter, RefusedSavesReturnFailureAndLeaveNothing) {
  IDirect3DSurface8* surface = FilledSurface(D3DFMT_A8R8G8B8);
  IDirect3DSurface8* sixteenBit = FilledSurface(D3DFMT_R5G6B5);
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(sixteenBit, nullptr);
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
      {"sixteen-bit surface", "x.bmp", D3DXIFF_BMP, sixteenBit, nullptr},
      {"rectangle past the surface", "x.bmp", D3DXIFF_BMP, surface, &outside},
      {"empty rectangle", "x.bmp", D3DXIFF_BMP, surface, &empty},
      {"rectangle before the surface", "x.bmp", D3DXIFF_BMP, surface, &negative},
      {"no surface", "x.bmp", D3DXIFF_BMP, nullptr, nullptr},
      {"no name", nullptr, D3DXIFF_BMP, surface, nullptr},
      {"empty name", "", D3DXIFF_BMP, surface, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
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
  EXPECT_EQ(D3DXSaveSurfaceToFileA("keep.bmp", D3DXIFF_BMP, surface, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(ParseBitmap(ReadFileBytes("keep.bmp")).fault, "");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"keep.bmp"});
  surface->Release();
}

}  // namespace
