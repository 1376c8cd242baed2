// A scene the stand-in game draws into a texture of its own, as games draw
// reflections, mirrors, shadow maps and passes over the picture: every frame,
// before the main scene, its own BeginScene, a clear and a square in a
// render-target texture, and its own EndScene; the main scene then shows the
// texture on a quad in the lower left corner. With the library in the
// process, that EndScene runs through the library's too.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include "game_picture.h"

inline constexpr UINT TextureSceneSize = 256;  // square; the chat box's corner would fall inside
inline constexpr D3DCOLOR TextureSceneClear = 0xFF2E8B57;
inline constexpr D3DCOLOR TextureSceneSquare = 0xFFE0A030;
// The quad on the back buffer; right and bottom excluded.
inline constexpr RECT TextureQuad = {24, 400, 184, 560};

// Makes the render-target texture (in the default pool: released around a
// reset). False when the device cannot make one.
bool CreateTextureScene(IDirect3DDevice8* device);
void ReleaseTextureScene();
// Draws the texture's scene, outside any other scene, and gives the device
// its back buffer and depth buffer again.
void DrawTextureScene(IDirect3DDevice8* device);
// Inside the main scene: the texture on its quad, leaving stage 0 as the
// scene set it (its diffuse colour, no texture) and the scene's vertex format.
void DrawTextureQuad(IDirect3DDevice8* device, DWORD sceneFvf);
// What the texture holds now.
bool ReadTextureScene(IDirect3DDevice8* device, Picture* picture);
