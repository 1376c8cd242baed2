#include "render_hooks/layout_size.h"

#include "overlay/overlay_state.h"

bool ReadBackBufferSize(IDirect3DDevice8* device, UINT* width, UINT* height) {
  IDirect3DSurface8* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return false;
  D3DSURFACE_DESC desc;
  const bool read = SUCCEEDED(back->GetDesc(&desc)) && desc.Width != 0 && desc.Height != 0;
  back->Release();
  if (!read) return false;
  *width = desc.Width;
  *height = desc.Height;
  return true;
}

void TakeLayoutSize(IDirect3DDevice8* device) {
  UINT width = 0, height = 0;
  if (!ReadBackBufferSize(device, &width, &height)) return;
  screenWidth = width;
  screenHeight = height;
}
