// The stand-in game's own picture: a sky, a ground, one box per other player,
// and a probe square in the lower right corner that no overlay item covers.
// The camera sets projection, view and world through SetTransform every frame,
// as the host does, so the library's captured matrices are real ones.
#pragma once
#include <windows.h>
#include <d3d8.h>

inline constexpr UINT SceneWidth = 800;
inline constexpr UINT SceneHeight = 600;
inline constexpr D3DCOLOR SkyColour = 0xFF203858;
inline constexpr D3DCOLOR GroundColour = 0xFF585858;
inline constexpr D3DCOLOR PlayerBoxColour = 0xFF6040A0;
inline constexpr D3DCOLOR ProbeColour = 0xFFFF00FF;
inline constexpr int ProbeX = 765, ProbeY = 565;

// Clears and draws the scene inside an open scene, ending with the game's
// final states (FinalStatesHold checks them after the overlay has drawn).
// With `textureQuad`, the texture scene's quad too (game_texture_scene.h).
void DrawScene(IDirect3DDevice8* device, bool textureQuad = false);
// Lets go of the game's own texture, made on the first frame a device draws;
// the next device makes its own.
void ReleaseGameTexture();

// The states both of the game's scenes draw flat, untextured colour with:
// no lighting, culling, blending, alpha test or fog; depth test as given.
void SetFlatColourStates(IDirect3DDevice8* device, DWORD zEnable, DWORD fvf);

// The last world matrix the scene set, which a frame must end with.
const D3DMATRIX& LastSceneWorld();

// Compares the render and texture-stage states the scene left set, and the
// world matrix, with what the device holds now; writes the names of those that
// differ into `mismatches`. True when none differ.
bool FinalStatesHold(IDirect3DDevice8* device, char* mismatches, size_t size);

// Screen position of a world point through the scene's camera; false when the
// point is behind the camera.
bool ProjectToScreen(float x, float y, float z, float* screenX, float* screenY);
