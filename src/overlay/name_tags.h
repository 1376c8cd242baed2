// Name tags: a name and a health bar over each nearby player, facing the camera.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstddef>

// One tag's text: name (up to 12) + "\n[" + colour code + bar + colour code +
// "]" + NUL. Health read from the host can be anything, and every 10 points
// above 100 lengthen the bar by one: the buffer has room for a bar of 100
// (health 1000) beside the longest name, and a longer bar stops at its end.
inline constexpr size_t NameTagTextSize = 128;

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
// name field of 13 bytes that may lack its NUL; returns the bytes used before
// the NUL. The text always ends inside the buffer.
size_t BuildNameTagText(char* out, const char* nameField, float health);

void DrawNameTags(IDirect3DDevice8* device);
