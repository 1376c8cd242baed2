#include "console/screenshot.h"

#include <windows.h>
#include <d3d8.h>

#include <cstdio>
#include <ctime>
#include <random>

#include "link/chat_log.h"
#include "overlay/overlay_state.h"
#include "platform/bitmap_file.h"
#include "render_hooks/interception_state.h"

namespace {

constexpr char kSaved[] = "screenshot saved.";
constexpr char kNamedFailure[] = "screenshot failed";
constexpr char kGeneratedFailure[] = "screenshot failed.";
constexpr int kNameNumbers = 10000;  // generated names run from 0 to 9999
constexpr size_t kGeneratedNameSize = 32;

// A generator of our own rather than rand(): it is seeded once and then keeps
// drawing, so two captures within the same second draw different numbers, and
// it leaves the C runtime's sequence to whoever else in the host uses it.
std::minstd_rand nameGenerator;
bool nameGeneratorSeeded = false;

bool FileExists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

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

}  // namespace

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
  IDirect3DSurface8* surface = nullptr;
  if (!device || FAILED(device->CreateImageSurface(screenWidth, screenHeight, D3DFMT_A8R8G8B8,
                                                   &surface)) ||
      !surface) {
    if (!silent) PrintToChat(failure);
    return;
  }
  device->GetFrontBuffer(surface);  // a failed copy still saves the (blank) surface
  const RECT whole = {0, 0, static_cast<LONG>(screenWidth), static_cast<LONG>(screenHeight)};
  const HRESULT saved = D3DXSaveSurfaceToFileA(fileName, D3DXIFF_BMP, surface, nullptr, &whole);
  surface->Release();
  if (!silent) PrintToChat(SUCCEEDED(saved) ? kSaved : failure);
}
