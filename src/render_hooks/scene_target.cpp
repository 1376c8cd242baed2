#include "render_hooks/scene_target.h"

bool SceneTargetsBackBuffer(IDirect3DDevice8* device) {
  IDirect3DSurface8* target = nullptr;
  if (FAILED(device->GetRenderTarget(&target)) || !target) return false;
  IDirect3DSurface8* back = nullptr;
  const bool read = SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) && back;
  // Only the addresses are compared: the references taken go at once.
  const bool same = read && back == target;
  if (back) back->Release();
  target->Release();
  return same;
}
