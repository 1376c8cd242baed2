// Name tags: a name and a health bar over each nearby player, facing the camera.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstddef>

inline constexpr size_t NameTagBarMax = 10;  // bars beyond a full health bar are not drawn
// name (12) + "\n[" + colour code + bar + colour code + "]" + NUL
inline constexpr size_t NameTagTextSize = 12 + 2 + 5 + NameTagBarMax + 5 + 1 + 1;

extern D3DMATRIX capturedView;   // last view matrix the host set
extern D3DMATRIX capturedWorld;  // last world matrix the host set

HRESULT STDMETHODCALLTYPE InterceptSetTransform(IDirect3DDevice8* device,
                                                D3DTRANSFORMSTATETYPE state,
                                                const D3DMATRIX* matrix);
void InstallSetTransformInterception(IDirect3DDevice8* device);

// The local player's ped exists: row 0 of the host's player table is not null
// (no table at all counts as no ped).
bool LocalPedPresent();
bool IsNearLocalPlayer(float x, float y);

// Builds one tag's text into `out` (NameTagTextSize bytes, zeroed first) from a
// name field of 13 bytes that may lack its NUL; returns the bytes used before the NUL.
size_t BuildNameTagText(char* out, const char* nameField, float health);

void DrawNameTags(IDirect3DDevice8* device);
