// The front buffer is what the player sees; in a window it is the whole
// screen, so its copy has the display's size. Some drivers give nothing back
// for it: Wine's own Direct3D (8 and 10, under Xvfb) copies black and calls
// that a success. A copy that fails, or that holds not one lit pixel where the
// game's window lies, is not what the player saw. The picture is then taken
// from the back buffer at the end of the next frame, once the overlay is drawn
// into it, and has the back buffer's size; its reply is printed then, on the
// rendering thread. A game whose picture really is black gets that black
// picture from its back buffer.
#include "console/screenshot.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "link/chat_log.h"
#include "platform/bitmap_file.h"
#include "render_hooks/interception_state.h"

namespace {

constexpr char kSaved[] = "screenshot saved.";
constexpr char kNamedFailure[] = "screenshot failed";
constexpr char kGeneratedFailure[] = "screenshot failed.";
constexpr int kNameNumbers = 10000;  // generated names run from 0 to 9999
constexpr size_t kGeneratedNameSize = 32;
constexpr uint32_t kColourBits = 0x00FFFFFFu;

// A generator of our own rather than rand(): it is seeded once and then keeps
// drawing, so two captures within the same second draw different numbers, and
// it leaves the C runtime's sequence to whoever else in the host uses it.
std::minstd_rand nameGenerator;
bool nameGeneratorSeeded = false;

// Captures waiting for the next frame. The window thread fills a free slot and
// then marks it asked; the rendering thread saves an asked slot and then frees
// it. Each slot has one writer at a time, so no lock is needed.
struct AskedCapture {
  std::atomic<bool> asked{false};
  char name[MAX_PATH] = {};
  const char* failure = nullptr;
  bool silent = false;
};
constexpr int kAskedSlots = 4;  // captures taken faster than frames are drawn
AskedCapture askedCaptures[kAskedSlots];

enum class FrontCopy { Saved, SaveFailed, NothingSeen };

bool FileExists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

void Reply(const char* text, bool silent) {
  if (!silent) PrintToChat(text);
}

// Draws a number and takes the first free name from it on; only when every one
// of the 10000 names is taken does a capture replace the file it drew.
void GenerateName(char (&name)[kGeneratedNameSize]) {
  if (!nameGeneratorSeeded) {
    SeedScreenshotNames(static_cast<uint32_t>(std::time(nullptr)) ^ GetTickCount() ^
                        GetCurrentProcessId());
  }
  const int drawn = static_cast<int>(nameGenerator() % kNameNumbers);
  for (int step = 0; step < kNameNumbers; ++step) {
    std::snprintf(name, sizeof(name), "kezscreen-%i.bmp", (drawn + step) % kNameNumbers);
    if (!FileExists(name)) return;
  }
  std::snprintf(name, sizeof(name), "kezscreen-%i.bmp", drawn);
}

// Where the game's picture lies in a copy of the screen: the host window's
// client area, clipped to the copy; the whole copy when that is not known.
RECT GameArea(UINT width, UINT height) {
  const RECT whole = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  RECT client;
  POINT origin = {0, 0};
  HWND window = hostWindow;
  if (!window || !GetClientRect(window, &client) || !ClientToScreen(window, &origin)) return whole;
  OffsetRect(&client, origin.x, origin.y);
  RECT area;
  return IntersectRect(&area, &client, &whole) ? area : whole;
}

bool AnyLitPixel(IDirect3DSurface8* surface, const RECT& area) {
  D3DLOCKED_RECT locked;
  if (FAILED(surface->LockRect(&locked, &area, D3DLOCK_READONLY))) return false;
  bool lit = false;
  const auto* rows = static_cast<const unsigned char*>(locked.pBits);
  for (LONG y = 0; y < area.bottom - area.top && !lit; ++y) {
    const unsigned char* row = rows + static_cast<size_t>(y) * locked.Pitch;
    for (LONG x = 0; x < area.right - area.left; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, sizeof pixel);
      if ((pixel & kColourBits) != 0) {
        lit = true;
        break;
      }
    }
  }
  surface->UnlockRect();
  return lit;
}

FrontCopy SaveFrontBuffer(IDirect3DDevice8* device, const char* fileName) {
  UINT width = 0, height = 0;
  IDirect3DSurface8* surface = nullptr;
  if (!ReadFrontBufferSize(device, &width, &height) ||
      FAILED(device->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &surface)) || !surface) {
    return FrontCopy::SaveFailed;
  }
  FrontCopy result = FrontCopy::NothingSeen;
  if (SUCCEEDED(device->GetFrontBuffer(surface)) && AnyLitPixel(surface, GameArea(width, height))) {
    const RECT whole = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    result = SUCCEEDED(D3DXSaveSurfaceToFileA(fileName, D3DXIFF_BMP, surface, nullptr, &whole))
                 ? FrontCopy::Saved
                 : FrontCopy::SaveFailed;
  }
  surface->Release();
  return result;
}

bool SaveBackBuffer(IDirect3DDevice8* device, const char* fileName) {
  IDirect3DSurface8* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return false;
  D3DSURFACE_DESC desc;
  IDirect3DSurface8* copy = nullptr;
  bool saved = SUCCEEDED(back->GetDesc(&desc)) &&
               SUCCEEDED(device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy)) &&
               copy;
  // The back buffer itself is seldom lockable: its pixels are read from a copy.
  saved = saved && SUCCEEDED(device->CopyRects(back, nullptr, 0, copy, nullptr)) &&
          SUCCEEDED(D3DXSaveSurfaceToFileA(fileName, D3DXIFF_BMP, copy, nullptr, nullptr));
  if (copy) copy->Release();
  back->Release();
  return saved;
}

// Keeps a capture for the next frame; false when the name does not fit or
// every slot is taken.
bool AskForBackBuffer(const char* fileName, const char* failure, bool silent) {
  if (std::strlen(fileName) >= sizeof(AskedCapture::name)) return false;
  for (AskedCapture& slot : askedCaptures) {
    if (slot.asked.load(std::memory_order_acquire)) continue;
    std::strcpy(slot.name, fileName);
    slot.failure = failure;
    slot.silent = silent;
    slot.asked.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

}  // namespace

bool ReadFrontBufferSize(IDirect3DDevice8* device, UINT* width, UINT* height) {
  D3DDISPLAYMODE mode;
  if (FAILED(device->GetDisplayMode(&mode)) || mode.Width == 0 || mode.Height == 0) return false;
  *width = mode.Width;
  *height = mode.Height;
  return true;
}

void SeedScreenshotNames(uint32_t seed) {
  nameGenerator.seed(seed);
  nameGeneratorSeeded = true;
}

void RunScreenshotCommand(const char* fileName, bool silent) {
  char generated[kGeneratedNameSize];
  const char* failure = kNamedFailure;
  if (!fileName) {
    GenerateName(generated);
    fileName = generated;
    failure = kGeneratedFailure;
  }

  IDirect3DDevice8* device = capturedDevice;
  if (!device) {
    Reply(failure, silent);
    return;
  }
  switch (SaveFrontBuffer(device, fileName)) {
    case FrontCopy::Saved:
      Reply(kSaved, silent);
      return;
    case FrontCopy::SaveFailed:
      Reply(failure, silent);
      return;
    case FrontCopy::NothingSeen:
      if (!AskForBackBuffer(fileName, failure, silent)) Reply(failure, silent);
      return;
  }
}

void TakeAskedScreenshots(IDirect3DDevice8* device) {
  for (AskedCapture& slot : askedCaptures) {
    if (!slot.asked.load(std::memory_order_acquire)) continue;
    Reply(SaveBackBuffer(device, slot.name) ? kSaved : slot.failure, slot.silent);
    slot.asked.store(false, std::memory_order_release);
  }
}

void DropAskedScreenshots() {
  for (AskedCapture& slot : askedCaptures) slot.asked.store(false);
}
