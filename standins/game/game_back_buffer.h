// The size of the stand-in game's back buffer, and of its window's client area
// with it: 800 x 600 unless the game is told otherwise, as a game's video
// settings would, and changed by a Reset when told so. The scene's camera keeps
// its 4:3 aspect whatever the size.
#pragma once
#include <windows.h>

struct BackBufferSize {
  UINT width = 0, height = 0;
  bool Given() const { return width != 0 && height != 0; }
};

// Reads "WxH" (e.g. "640x480"); false for anything else.
bool ParseBackBufferSize(const char* text, BackBufferSize* size);

// Resizes the window so that its client area is `size`, where it stands.
void SizeClientArea(HWND window, BackBufferSize size);

// Where a point of the scene lands in a back buffer of `size`: the scene's
// projection scaled from its 800 x 600 design. False behind the camera.
bool ProjectToBackBuffer(float x, float y, float z, BackBufferSize size, int* screenX,
                         int* screenY);
