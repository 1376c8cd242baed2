// The library's device lets go of its objects when the game lets go of the
// device. The count of the library's references is measured around the
// library's own work (its releases then pass through untouched), so it holds
// whatever Direct3D's resources take: when a Release of the device leaves
// exactly that many, nothing of the game's holds it any more.
#include "render_hooks/device_release.h"

#include "text/text_font.h"

namespace {
ULONG ownReferences = 0;
bool ownWork = false;      // the library's own work runs: its Releases pass through
ULONG lastOwnCount = 0;    // what the device's last Release during that work left

// The device's count now; the Release goes through InterceptRelease, inside own work.
ULONG ReferenceCount(IDirect3DDevice8* device) {
  device->AddRef();
  return device->Release();
}

void LetObjectsGo(IDirect3DDevice8*) {
  textFont.ReleaseDeviceResources();
  textFont.ReleaseTexture();
}

// The device is gone, or the library has let go of it: nothing may reach it any more.
void ForgetDevice() {
  textFont.ForgetDeviceObjects();
  capturedDevice = nullptr;
  ownReferences = 0;
}
}  // namespace

void CountOwnReferences(IDirect3DDevice8* device, bool fresh, void (*work)(IDirect3DDevice8*)) {
  const bool outer = !ownWork;
  ownWork = true;
  const ULONG before = ReferenceCount(device);
  work(device);
  const ULONG after = ReferenceCount(device);
  if (fresh) ownReferences = 0;
  // A count that would go below nothing was not the library's to drop.
  const LONG held = static_cast<LONG>(ownReferences) + static_cast<LONG>(after) -
                    static_cast<LONG>(before);
  ownReferences = held > 0 ? static_cast<ULONG>(held) : 0;
  if (outer) ownWork = false;
}

ULONG OwnDeviceReferences() { return ownReferences; }

ULONG STDMETHODCALLTYPE InterceptRelease(IDirect3DDevice8* self) {
  const ReleaseFn release = previousRelease;
  if (release == nullptr) return 0;
  const bool ours = self != nullptr && self == capturedDevice;
  const ULONG left = release(self);
  if (!ours) return left;
  if (ownWork) {
    lastOwnCount = left;
    return left;
  }
  if (left == 0) {
    // Gone already: the library's objects went before (nothing of theirs may
    // be released through it now).
    ForgetDevice();
    return 0;
  }
  if (left != ownReferences) return left;

  // The game's last reference: the library's objects go, and the device with them.
  lastOwnCount = left - ownReferences;
  ownWork = true;
  LetObjectsGo(self);
  ownWork = false;
  ForgetDevice();
  return lastOwnCount;
}
