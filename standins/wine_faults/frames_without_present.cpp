// A check of the Direct3D 8 underneath, without kez.dll: draws frames on one
// device, each with DRAWS quads whose texture alternates between TEXTURES
// textures (1: one texture for all), and after each frame's EndScene does
// what MODE says:
//   present   Present, every PERIOD frames (every frame by default);
//   none      nothing: the next frame follows at once;
//   readback  copies the back buffer into an image surface and locks it,
//             which waits for the device to finish the frame.
// Prints a line every 1000 frames, and "done" once every frame is drawn.
//
// On DXVK's Direct3D 8 over lavapipe (Wine 10) every draw after a change of
// texture takes a new Vulkan descriptor set. DXVK hands a frame's sets back
// for reuse only when the frame is presented (or once its descriptor pools
// have grown very large), and lavapipe maps a page of its own for every set
// (a "/memfd:allocation" line in /proc/PID/maps). Some 65,000 such draws
// without a Present exceed the kernel's limit on a process's mappings
// (vm.max_map_count, 65530): mmap fails, lavapipe writes
// through the failed mapping, and winevulkan ends the process with
// 'Assertion failed: !status && "vkAllocateDescriptorSets"'. Measured (64-bit):
//   none 3000 24         dies once DXVK's worker thread, which lags behind,
//                        reaches the draws past the limit
//   readback 3000 24     dies too, after some 2000 frames: waiting for the
//                        device frees no set
//   none 3000 24 1 1     ends cleanly, 500 mappings: no texture change
//   present 3000 24      ends cleanly, 160 mappings
//   present 3000 24 10   ends cleanly, 1,500 mappings
//   present 3000 24 100  ends cleanly, 14,400 mappings: DXVK keeps the sets
//                        of a few earlier frames' pools for reuse
// Wine 8's and Wine 10's own Direct3D end every one of them cleanly.
//
// usage: kez_frames_without_present.exe MODE FRAMES [DRAWS [PERIOD [TEXTURES]]]
#include <windows.h>
#include <d3d8.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "windowed_device.h"

namespace {
struct Vertex {
  float x, y, z, rhw;
  float u, v;
};
constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_TEX1;

void ReadBack(IDirect3DDevice8* device) {
  IDirect3DSurface8* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) return;
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  IDirect3DSurface8* copy = nullptr;
  if (SUCCEEDED(device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy))) {
    device->CopyRects(back, nullptr, 0, copy, nullptr);
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) copy->UnlockRect();
    copy->Release();
  }
  back->Release();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* mode = argv[1];
  const int frames = atoi(argv[2]);
  const int draws = argc > 3 ? atoi(argv[3]) : 20;
  const int period = argc > 4 && atoi(argv[4]) > 0 ? atoi(argv[4]) : 1;
  const int textureCount = argc > 5 && atoi(argv[5]) == 1 ? 1 : 2;
  const bool present = std::strcmp(mode, "present") == 0;
  const bool readBack = std::strcmp(mode, "readback") == 0;
  if (!present && !readBack && std::strcmp(mode, "none") != 0) return 2;

  HWND window = MakeFaultWindow("KezFramesWithoutPresent", "frames without present");
  if (!window) return 4;
  IDirect3DDevice8* device = nullptr;
  if (const int failed = MakeFaultDevice(window, &device)) return failed;

  IDirect3DTexture8* textures[2] = {};
  for (IDirect3DTexture8*& texture : textures) {
    if (FAILED(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture)))
      return 7;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return 7;
    *static_cast<DWORD*>(locked.pBits) = &texture == &textures[0] ? 0xFFFF0000 : 0xFF00FF00;
    texture->UnlockRect(0);
  }
  device->SetVertexShader(kVertexFormat);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  const Vertex quad[4] = {{10, 60, 0.5f, 1, 0, 1}, {10, 10, 0.5f, 1, 0, 0},
                          {60, 60, 0.5f, 1, 1, 1}, {60, 10, 0.5f, 1, 1, 0}};

  const DWORD start = GetTickCount();
  for (int frame = 1; frame <= frames; ++frame) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080, 1.0f, 0);
    device->BeginScene();
    for (int d = 0; d < draws; ++d) {
      device->SetTexture(0, textures[d % textureCount]);
      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    }
    device->EndScene();
    if (present && frame % period == 0) device->Present(nullptr, nullptr, nullptr, nullptr);
    if (readBack) ReadBack(device);
    if (frame % 1000 == 0) {
      std::printf("%d frames, %lu ms\n", frame, GetTickCount() - start);
      std::fflush(stdout);
    }
  }
  std::printf("done\n");
  std::fflush(stdout);
  device->SetTexture(0, nullptr);
  for (IDirect3DTexture8* texture : textures) texture->Release();
  device->Release();
  DestroyWindow(window);
  return 0;
}
