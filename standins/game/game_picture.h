// Pictures of the back buffer and other surfaces: read back through an image
// surface (the front buffer reads black on this Wine) and written as a 24-bit
// BMP, or as a PNG when the name ends in ".png".
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstdint>
#include <vector>

struct Picture {
  UINT width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
};

bool ReadBackBuffer(IDirect3DDevice8* device, Picture* picture);
// A 32-bit surface's pixels: a render target or a texture's level.
bool ReadSurface(IDirect3DDevice8* device, IDirect3DSurface8* surface, Picture* picture);
bool WritePicture(const Picture& picture, const char* path);
