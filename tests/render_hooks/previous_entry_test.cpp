// The entries the replacements forward to. A redirection that gives back
// nothing (a slot that cannot be read, or not with one aligned store) must
// leave an entry already kept alone, and a replacement with nothing kept must
// refuse its call rather than call through null.
#include <gtest/gtest.h>

#include <cstring>

#include "device_fixture.h"
#include "overlay/name_tags.h"
#include "render_hooks/device_release.h"
#include "render_hooks/direct3d_intercept.h"
#include "text/text_font.h"

namespace {

// Device slots the renderer calls while it sets itself up on a new device.
constexpr int kAddRefSlot = 1;  // the library counts the references its objects take
constexpr int kGetDeviceCapsSlot = 7;
constexpr int kGetBackBufferSlot = 16;  // the layout size is read from the back buffer
constexpr int kCreateTextureSlot = 20;
constexpr int kCreateVertexBufferSlot = 23;
constexpr int kTableSlots = 64;

// A COM object whose function table starts one byte past an aligned address:
// x86 calls through its entries, but none can be replaced with one aligned
// store, so every redirection of one of them gives back null.
struct MisalignedObject {
  unsigned char* table;  // the function-table pointer, the object's first field
  alignas(void*) unsigned char storage[(kTableSlots + 1) * sizeof(void*)] = {};

  MisalignedObject() : table(storage + 1) {}
  void Set(int slot, void* entry) { std::memcpy(table + slot * sizeof(void*), &entry, sizeof entry); }
};

MisalignedObject misalignedDirect3D;
MisalignedObject misalignedDevice;

// The renderer's set-up on the device, and the reading of its back buffer's
// size, fail at once, through calls of the right shape.
HRESULT STDMETHODCALLTYPE NoCaps(IDirect3DDevice8*, D3DCAPS8*) { return D3DERR_NOTAVAILABLE; }
HRESULT STDMETHODCALLTYPE NoBackBuffer(IDirect3DDevice8*, UINT, D3DBACKBUFFER_TYPE,
                                       IDirect3DSurface8**) {
  return D3DERR_NOTAVAILABLE;
}
HRESULT STDMETHODCALLTYPE NoTexture(IDirect3DDevice8*, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                    IDirect3DTexture8**) {
  return D3DERR_NOTAVAILABLE;
}
HRESULT STDMETHODCALLTYPE NoVertexBuffer(IDirect3DDevice8*, UINT, DWORD, DWORD, D3DPOOL,
                                         IDirect3DVertexBuffer8**) {
  return D3DERR_NOTAVAILABLE;
}

IDirect3D8* WINAPI CreateMisalignedDirect3D(UINT) {
  return reinterpret_cast<IDirect3D8*>(&misalignedDirect3D);
}
HRESULT STDMETHODCALLTYPE CreateMisalignedDevice(IDirect3D8*, UINT, D3DDEVTYPE, HWND, DWORD,
                                                 D3DPRESENT_PARAMETERS*,
                                                 IDirect3DDevice8** returned) {
  *returned = reinterpret_cast<IDirect3DDevice8*>(&misalignedDevice);
  return D3D_OK;
}
ULONG STDMETHODCALLTYPE OneReference(IDirect3DDevice8*) { return 1; }
HRESULT STDMETHODCALLTYPE KeptEndScene(IDirect3DDevice8*) { return D3D_OK; }
ULONG STDMETHODCALLTYPE KeptRelease(IDirect3DDevice8*) { return 1; }
HRESULT STDMETHODCALLTYPE KeptReset(IDirect3DDevice8*, D3DPRESENT_PARAMETERS*) { return D3D_OK; }
HRESULT STDMETHODCALLTYPE KeptSetTransform(IDirect3DDevice8*, D3DTRANSFORMSTATETYPE,
                                           const D3DMATRIX*) {
  return D3D_OK;
}
LRESULT CALLBACK KeptWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}
LRESULT CALLBACK OwnProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

void ForgetEverythingKept() {
  previousDirect3DCreate8 = nullptr;
  previousCreateDevice = nullptr;
  previousEndScene = nullptr;
  previousReset = nullptr;
  previousSetTransform = nullptr;
  previousRelease = nullptr;
  previousWindowProc = nullptr;
  subclassedWindow = nullptr;
  hostWindow = nullptr;
  capturedDevice = nullptr;
}

IDirect3DDevice8* Device() { return reinterpret_cast<IDirect3DDevice8*>(&misalignedDevice); }

TEST(PreviousEntries, RedirectionsThatGiveBackNothingKeepWhatWasKept) {
  misalignedDevice.Set(kAddRefSlot, reinterpret_cast<void*>(&OneReference));
  misalignedDevice.Set(kReleaseSlot, reinterpret_cast<void*>(&OneReference));
  misalignedDevice.Set(kGetDeviceCapsSlot, reinterpret_cast<void*>(&NoCaps));
  misalignedDevice.Set(kGetBackBufferSlot, reinterpret_cast<void*>(&NoBackBuffer));
  misalignedDevice.Set(kCreateTextureSlot, reinterpret_cast<void*>(&NoTexture));
  misalignedDevice.Set(kCreateVertexBufferSlot, reinterpret_cast<void*>(&NoVertexBuffer));
  ForgetEverythingKept();
  previousDirect3DCreate8 = &CreateMisalignedDirect3D;
  previousCreateDevice = &CreateMisalignedDevice;
  previousEndScene = &KeptEndScene;
  previousReset = &KeptReset;
  previousSetTransform = &KeptSetTransform;
  previousRelease = &KeptRelease;
  previousWindowProc = &KeptWindowProc;

  // A second Direct3D object and a second device whose slots give back null.
  EXPECT_EQ(InterceptDirect3DCreate8(D3D_SDK_VERSION),
            reinterpret_cast<IDirect3D8*>(&misalignedDirect3D));
  IDirect3DDevice8* device = nullptr;
  D3DPRESENT_PARAMETERS pp = {};
  // No window: subclassing it gives back null as well.
  EXPECT_EQ(InterceptCreateDevice(reinterpret_cast<IDirect3D8*>(&misalignedDirect3D),
                                  D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
  EXPECT_EQ(device, Device());
  InstallSetTransformInterception(Device());
  textFont.ReleaseTexture();  // forget the stand-in device

  struct Kept {
    const char* label;
    void* entry;
    void* expected;
  };
  const Kept kept[] = {
      {"CreateDevice", reinterpret_cast<void*>(previousCreateDevice),
       reinterpret_cast<void*>(&CreateMisalignedDevice)},
      {"EndScene", reinterpret_cast<void*>(previousEndScene), reinterpret_cast<void*>(&KeptEndScene)},
      {"Reset", reinterpret_cast<void*>(previousReset), reinterpret_cast<void*>(&KeptReset)},
      {"Release", reinterpret_cast<void*>(previousRelease), reinterpret_cast<void*>(&KeptRelease)},
      // Kept by the installer, which asks KeepPrevious only while nothing is
      // kept (SetTransformInstallerKeepsTheFirstEntryItGets tests that rule).
      {"SetTransform, kept by the installer", reinterpret_cast<void*>(previousSetTransform),
       reinterpret_cast<void*>(&KeptSetTransform)},
      {"window procedure", reinterpret_cast<void*>(previousWindowProc),
       reinterpret_cast<void*>(&KeptWindowProc)},
  };
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.label);
    EXPECT_EQ(k.entry, k.expected);
  }
  ForgetEverythingKept();
}

HRESULT STDMETHODCALLTYPE HostSetTransform(IDirect3DDevice8*, D3DTRANSFORMSTATETYPE,
                                           const D3DMATRIX*) {
  return D3D_OK;
}
HRESULT STDMETHODCALLTYPE OtherSetTransform(IDirect3DDevice8*, D3DTRANSFORMSTATETYPE,
                                            const D3DMATRIX*) {
  return D3D_OK;
}

// A device whose function table the library can redirect, one aligned store a slot.
struct AlignedDevice {
  void** table = entries;
  void* entries[kTableSlots] = {};
  IDirect3DDevice8* AsDevice() { return reinterpret_cast<IDirect3DDevice8*>(this); }
};
AlignedDevice alignedDevice;

// The SetTransform slot is written again on every frame that finds it changed
// (another add-on may have written it since): the entry kept is the first one
// the redirection gave back, Direct3D's, and never a later one. KeepPrevious
// is asked only while nothing is kept; a slot that holds the replacement
// already is left alone before it is asked.
TEST(PreviousEntries, SetTransformInstallerKeepsTheFirstEntryItGets) {
  struct Case {
    const char* label;
    SetTransformFn kept;  // before the installer runs
    void* slot;           // what the device's slot holds
    SetTransformFn expected;
  };
  const Case cases[] = {
      {"nothing kept: the slot's entry is kept", nullptr, reinterpret_cast<void*>(&HostSetTransform),
       &HostSetTransform},
      {"an entry kept: a later one in the slot is not", &KeptSetTransform,
       reinterpret_cast<void*>(&OtherSetTransform), &KeptSetTransform},
      {"nothing kept, the slot holding the replacement: nothing is", nullptr,
       reinterpret_cast<void*>(&InterceptSetTransform), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ForgetEverythingKept();
    previousSetTransform = c.kept;
    alignedDevice.entries[kSetTransformSlot] = c.slot;
    InstallSetTransformInterception(alignedDevice.AsDevice());
    EXPECT_EQ(previousSetTransform, c.expected);
    EXPECT_EQ(alignedDevice.entries[kSetTransformSlot], reinterpret_cast<void*>(&InterceptSetTransform))
        << "the replacement is in the slot";
  }
  ForgetEverythingKept();
}

TEST(PreviousEntries, ReplacementsWithNothingKeptRefuseTheirCall) {
  ForgetEverythingKept();
  HWND window = CreateTestWindow("host window", 100, 100);
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OwnProc));
  IDirect3DDevice8* device = nullptr;
  D3DPRESENT_PARAMETERS pp = {};
  D3DMATRIX matrix = {};

  EXPECT_EQ(InterceptDirect3DCreate8(D3D_SDK_VERSION), nullptr);
  EXPECT_EQ(InterceptCreateDevice(reinterpret_cast<IDirect3D8*>(&misalignedDirect3D),
                                  D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            E_FAIL);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&OwnProc))
      << "nothing to create a device with: the window is left alone";
  EXPECT_EQ(InterceptReset(Device(), &pp), E_FAIL);
  EXPECT_EQ(InterceptEndScene(Device()), E_FAIL);
  EXPECT_EQ(InterceptRelease(Device()), 0u);
  EXPECT_EQ(InterceptSetTransform(Device(), D3DTS_WORLD, &matrix), E_FAIL);
  DestroyWindow(window);
}

}  // namespace
