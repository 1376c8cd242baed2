// The device's references that the library's own objects hold. Every
// Direct3D resource holds one on its device, so the game's last Release would
// leave the device alive on the library's objects alone; the replaced Release
// notices that moment, lets the library's objects go, and the device goes
// with them at once.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include "render_hooks/interception_state.h"

ULONG STDMETHODCALLTYPE InterceptRelease(IDirect3DDevice8* self);

// Runs the library's own work on `device` (making or releasing its objects):
// the Releases that work sets off pass straight through, and the references
// it adds or drops are counted as the library's. `fresh` starts the count
// anew, for a device the library has just taken on.
void CountOwnReferences(IDirect3DDevice8* device, bool fresh, void (*work)(IDirect3DDevice8*));

// The references the library's objects hold on capturedDevice.
ULONG OwnDeviceReferences();
