// Which scenes get the overlay. A host may draw scenes of its own into a
// texture (a reflection, a mirror, a shadow map, a pass over the picture),
// each ended with EndScene; the overlay belongs only to the picture the
// player sees, the scene drawn into the device's back buffer.
#pragma once
#include <windows.h>
#include <d3d8.h>

// Whether the device's render target is its back buffer (the first of its
// own swap chain). False when either cannot be read: a scene that cannot be
// told apart gets no overlay. Four calls, no allocation.
bool SceneTargetsBackBuffer(IDirect3DDevice8* device);
