// Shared pieces of the overlay tests: a host player table the test owns, a
// recording stand-in for the host's SetTransform, a stand-in device whose
// function table the library may redirect, and the overlay state put back
// after every test.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "attach/host_version.h"
#include "attach/image_toolkit.h"
#include "device_fixture.h"
#include "low_memory.h"
#include "overlay/name_tags.h"
#include "overlay/overlay_state.h"
#include "render_hooks/interception_state.h"
#include "text/text_device.h"
#include "text/text_font.h"

// The host's player table as the library reads it: 34 rows of 40 bytes, a ped
// pointer first; each ped with x, y, z at 52, 56, 60 and health at 704.
struct TestPed {
  alignas(4) unsigned char bytes[708] = {};
  void Set(float x, float y, float z, float health) {
    std::memcpy(bytes + 52, &x, 4);
    std::memcpy(bytes + 56, &y, 4);
    std::memcpy(bytes + 60, &z, 4);
    std::memcpy(bytes + 704, &health, 4);
  }
};

struct TestPlayerTable {
  static constexpr int kRows = 34;
  struct Memory {
    alignas(4) unsigned char rows[kRows * 40];
    TestPed peds[kRows];
  };

  // The host's table holds 32-bit addresses: the table and its peds lie
  // below 4 GiB, in pages of their own.
  TestPlayerTable()
      : memory(static_cast<Memory*>(AllocateLow(sizeof(Memory), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))) {
    if (!memory) {
      std::fprintf(stderr, "no free range below 4 GiB for a host's player table\n");
      std::abort();
    }
    rows = memory->rows;
    peds = memory->peds;
  }
  ~TestPlayerTable() { VirtualFree(memory, 0, MEM_RELEASE); }
  TestPlayerTable(const TestPlayerTable&) = delete;
  TestPlayerTable& operator=(const TestPlayerTable&) = delete;

  void Place(int row, float x, float y, float z, float health = 100.0f) {
    peds[row].Set(x, y, z, health);
    uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(peds[row].bytes));
    std::memcpy(rows + 40 * row, &address, 4);
  }
  void Empty(int row) { std::memset(rows + 40 * row, 0, 4); }
  uint32_t Address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rows)); }

  Memory* memory;
  unsigned char* rows;
  TestPed* peds;
};

// Every SetTransform the name tags make, in order; forwarded to `forwardTo` if set.
struct SetTransformCall {
  D3DTRANSFORMSTATETYPE state;
  bool hadMatrix;
  D3DMATRIX matrix;
};
inline std::vector<SetTransformCall> recordedSetTransforms;
inline SetTransformFn forwardSetTransform = nullptr;

inline HRESULT STDMETHODCALLTYPE RecordSetTransform(IDirect3DDevice8* device,
                                                    D3DTRANSFORMSTATETYPE state,
                                                    const D3DMATRIX* matrix) {
  SetTransformCall call{state, matrix != nullptr, {}};
  if (matrix) call.matrix = *matrix;
  // World text's own world matrices are passed on, not recorded as the host's or the tags'.
  if (!TextSetsTransforms()) recordedSetTransforms.push_back(call);
  return forwardSetTransform ? forwardSetTransform(device, state, matrix) : D3DERR_INVALIDCALL;
}

inline int endSceneCalls = 0;
inline HRESULT STDMETHODCALLTYPE CountEndScene(IDirect3DDevice8*) {
  ++endSceneCalls;
  return 0x00E5C3E5;  // a success value no real EndScene gives, to prove it is passed back
}

// An object shaped like a COM object: its first word points at a table of 40
// entries that the library may redirect.
struct StandInDevice {
  void** table;
  void* entries[40] = {};
  StandInDevice() : table(entries) {}
  IDirect3DDevice8* AsDevice() { return reinterpret_cast<IDirect3DDevice8*>(this); }
};

inline void** FunctionTable(IDirect3DDevice8* device) { return *reinterpret_cast<void***>(device); }

// Puts back every process-wide value the overlay reads or writes.
class OverlayStateGuard {
 public:
  OverlayStateGuard()
      : host_(HostVersion), endScene_(previousEndScene), setTransform_(previousSetTransform) {}
  ~OverlayStateGuard() {
    HostVersion = host_;
    previousEndScene = endScene_;
    previousSetTransform = setTransform_;
    chatInputMode = 0;
    scoreboardHeld = 0;
    nameTagsShown = 1;
    chatBoxHeight = 0.0f;
    screenWidth = 0;
    screenHeight = 0;
    capturedView = {};
    capturedWorld = {};
    recordedSetTransforms.clear();
    forwardSetTransform = nullptr;
    endSceneCalls = 0;
  }

 private:
  HostAddresses host_;
  EndSceneFn endScene_;
  SetTransformFn setTransform_;
};

// A real device with the renderer built on it. The host's SetTransform is
// taken from the device's table before the library first redirects it, and
// put back after each test, so every test starts from the Direct3D method.
class OverlayDeviceTest : public DeviceTest {
 protected:
  static constexpr int kSetTransformEntry = 37;
  static constexpr int kEndSceneEntry = 35;

  // One window and device serve every test of the program: made by the first
  // test and never destroyed, which also spares each test a device creation.
  void SetUp() override {
    (void)sharedDeviceRelease;
    if (!sharedDevice) {
      DeviceTest::SetUp();
      if (HasFatalFailure()) return;
      sharedWindow = window;
      sharedD3d = d3d;
      sharedDevice = device;
    }
    window = sharedWindow;
    d3d = sharedD3d;
    device = sharedDevice;
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    for (D3DTRANSFORMSTATETYPE state : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
      device->SetTransform(state, &identity);
    void* slot = FunctionTable(device)[kSetTransformEntry];
    if (slot != reinterpret_cast<void*>(&InterceptSetTransform)) RealSetTransform() = slot;
    previousSetTransform = nullptr;
    previousEndScene = reinterpret_cast<EndSceneFn>(FunctionTable(device)[kEndSceneEntry]);
    screenWidth = kWidth;
    screenHeight = kHeight;
    ASSERT_EQ(textFont.BuildGlyphAtlas(device), 0);
    ASSERT_EQ(textFont.CreateDeviceResources(), 0);
    capturedDevice = device;  // the device the library draws on
    // Panels modulate by whatever texture the host left in stage 0: a white
    // texel, as a host might leave, keeps their colours pure.
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &hostTexture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(hostTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *static_cast<uint32_t*>(locked.pBits) = 0xFFFFFFFF;
    hostTexture->UnlockRect(0);
    device->SetTexture(0, hostTexture);
  }

  void TearDown() override {
    if (device) {
      device->SetTexture(0, nullptr);
      if (hostTexture) hostTexture->Release();
      hostTexture = nullptr;
      textFont.ReleaseDeviceResources();
      textFont.ReleaseTexture();
      capturedDevice = nullptr;
      if (FunctionTable(device)[kSetTransformEntry] != RealSetTransform())
        RedirectInterfaceSlot(device, 0, RealSetTransform(), kSetTransformEntry);
    }
    window = nullptr;  // kept for the next test
    d3d = nullptr;
    device = nullptr;
  }

  // Released once every test has run, before the program ends.
  class SharedDeviceRelease : public ::testing::Environment {
   public:
    void TearDown() override {
      if (sharedDevice) sharedDevice->Release();
      if (sharedD3d) sharedD3d->Release();
      if (sharedWindow) DestroyWindow(sharedWindow);
      sharedDevice = nullptr;
      sharedD3d = nullptr;
      sharedWindow = nullptr;
    }
  };
  static inline HWND sharedWindow = nullptr;
  static inline IDirect3D8* sharedD3d = nullptr;
  static inline IDirect3DDevice8* sharedDevice = nullptr;
  static inline ::testing::Environment* const sharedDeviceRelease =
      ::testing::AddGlobalTestEnvironment(new SharedDeviceRelease);

  static void*& RealSetTransform() {
    static void* real = nullptr;
    return real;
  }

  OverlayStateGuard guard_;
  IDirect3DTexture8* hostTexture = nullptr;
};

// Panels blend with their colour as both factors (source x source + destination
// x destination), so a black panel darkens what lies under it.
inline uint32_t PanelOver(uint32_t colour, uint32_t under) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t s = (colour >> shift) & 0xFF, d = (under >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, (s * s + d * d + 127) / 255) << shift;
  }
  return out;
}
