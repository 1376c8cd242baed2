/*
 * Draws a coloured square into a render-target texture and then shows that texture on a quad in
 * the main scene. All functions share the one texture pointer: CreateTextureScene fills it,
 * DrawTextureScene renders into it before the main scene opens, and DrawTextureQuad samples it
 * inside that scene. While it is null, drawing does nothing and reading returns false.
 */
#include "game_texture_scene.h"

#include "game_scene.h"

namespace {
IDirect3DTexture8* texture = nullptr;

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD ScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Carries no diffuse colour, so the quad's colour has to come from the texture.
struct TexturedVertex {
  float x, y, z, rhw;
  float u, v;
};
constexpr DWORD TexturedFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

constexpr float SquareLeft = 64.0f, SquareTop = 64.0f, SquareSize = 96.0f;
}  // namespace

bool CreateTextureScene(IDirect3DDevice8* device) {
  ReleaseTextureScene();
  return SUCCEEDED(device->CreateTexture(TextureSceneSize, TextureSceneSize, 1,
                                         D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                         &texture));
}

void ReleaseTextureScene() {
  if (texture) texture->Release();
  texture = nullptr;
}

void DrawTextureScene(IDirect3DDevice8* device) {
  if (!texture) return;
  IDirect3DSurface8* back = nullptr;
  IDirect3DSurface8* depth = nullptr;
  IDirect3DSurface8* target = nullptr;
  // Both getters add a reference, which keeps the surfaces alive until they are set again and
  // released below.
  device->GetRenderTarget(&back);
  device->GetDepthStencilSurface(&depth);
  // The target is set without a depth buffer, which is why the depth test is off and only the
  // colour is cleared.
  if (SUCCEEDED(texture->GetSurfaceLevel(0, &target)) &&
      SUCCEEDED(device->SetRenderTarget(target, nullptr))) {
    // Only states the main scene sets again before it draws.
    SetFlatColourStates(device, D3DZB_FALSE, ScreenFvf);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, TextureSceneClear, 1.0f, 0);
    const float l = SquareLeft, t = SquareTop, r = SquareLeft + SquareSize,
                b = SquareTop + SquareSize;
    const ScreenVertex square[4] = {{l, b, 0.5f, 1.0f, TextureSceneSquare},
                                    {l, t, 0.5f, 1.0f, TextureSceneSquare},
                                    {r, b, 0.5f, 1.0f, TextureSceneSquare},
                                    {r, t, 0.5f, 1.0f, TextureSceneSquare}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(ScreenVertex));
    device->EndScene();
  }
  // Stands outside the condition so that the back buffer returns even if the target could not be
  // set.
  if (back) device->SetRenderTarget(back, depth);
  if (target) target->Release();
  if (depth) depth->Release();
  if (back) back->Release();
}

void DrawTextureQuad(IDirect3DDevice8* device, DWORD sceneFvf) {
  if (!texture) return;
  const float l = static_cast<float>(TextureQuad.left), t = static_cast<float>(TextureQuad.top);
  const float r = static_cast<float>(TextureQuad.right), b = static_cast<float>(TextureQuad.bottom);
  const TexturedVertex quad[4] = {{l, b, 0.0f, 1.0f, 0.0f, 1.0f},
                                  {l, t, 0.0f, 1.0f, 0.0f, 0.0f},
                                  {r, b, 0.0f, 1.0f, 1.0f, 1.0f},
                                  {r, t, 0.0f, 1.0f, 1.0f, 0.0f}};
  device->SetTexture(0, texture);
  // SetFlatColourStates selected the first colour argument alone, so changing that argument is
  // enough to show the texture.
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetVertexShader(TexturedFvf);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedVertex));
  // The probe square is drawn next and needs its diffuse colour again.
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTexture(0, nullptr);
  device->SetVertexShader(sceneFvf);
}

bool ReadTextureScene(IDirect3DDevice8* device, Picture* picture) {
  if (!texture) return false;
  IDirect3DSurface8* level = nullptr;
  if (FAILED(texture->GetSurfaceLevel(0, &level))) return false;
  const bool ok = ReadSurface(device, level, picture);
  // GetSurfaceLevel added a reference, so it is released whether or not the read succeeded.
  level->Release();
  return ok;
}
