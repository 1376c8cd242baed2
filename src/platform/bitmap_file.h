// Saving a surface as a Windows bitmap: the one piece of D3DXSaveSurfaceToFileA
// the library needs.
#pragma once
#include <windows.h>
#include <d3d8.h>

inline constexpr int D3DXIFF_BMP = 0;

// Writes the `rect` part of an A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5 or
// A1R5G5B5 surface as a 32-bit bottom-up bitmap. The file is written beside its target and put in place
// only once complete. Negative on failure.
HRESULT D3DXSaveSurfaceToFileA(const char* fileName, int format, IDirect3DSurface8* surface,
                               const PALETTEENTRY* palette, const RECT* rect);
