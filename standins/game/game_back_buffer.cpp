/*
 * Reads a size from text, fits a window's client area to such a size and scales projected scene
 * points into it; the functions share no state.
 */
#include "game_back_buffer.h"

#include <cstdio>

#include "game_scene.h"

bool ParseBackBufferSize(const char* text, BackBufferSize* size) {
  unsigned width = 0, height = 0;
  char end = 0;
  // The %c converts only when something follows the second number: "640x480" gives 2 and passes,
  // "640x480p" gives 3 and is refused. On refusal *size keeps its old value.
  if (std::sscanf(text, "%ux%u%c", &width, &height, &end) != 2 || width == 0 || height == 0)
    return false;
  *size = {width, height};
  return true;
}

void SizeClientArea(HWND window, BackBufferSize size) {
  RECT r = {0, 0, static_cast<LONG>(size.width), static_cast<LONG>(size.height)};
  AdjustWindowRect(&r, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE);
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool ProjectToBackBuffer(float x, float y, float z, BackBufferSize size, int* screenX,
                         int* screenY) {
  float designX = 0, designY = 0;
  if (!ProjectToScreen(x, y, z, &designX, &designY)) return false;
  *screenX = static_cast<int>(designX * static_cast<float>(size.width) / SceneWidth);
  *screenY = static_cast<int>(designY * static_cast<float>(size.height) / SceneHeight);
  return true;
}
