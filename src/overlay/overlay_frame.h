#pragma once
#include <windows.h>
#include <d3d8.h>

// Draws everything over the game, then ends the scene through the host's EndScene.
HRESULT DrawOverlay(IDirect3DDevice8* device);
