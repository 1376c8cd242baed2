// Where the overlay lays itself out: the picture it draws into, the device's
// back buffer. Taken when the device is made and again after every Reset that
// succeeds, since a game changes its resolution through Reset; a failed Reset
// leaves the device, and so the size, as they were.
#pragma once
#include <windows.h>
#include <d3d8.h>

// Reads the size of the device's back buffer (the first of its own swap
// chain). False, and nothing written, when it cannot be read.
bool ReadBackBufferSize(IDirect3DDevice8* device, UINT* width, UINT* height);

// Makes the back buffer's size the overlay's layout size (screenWidth,
// screenHeight); leaves the layout size alone when it cannot be read.
void TakeLayoutSize(IDirect3DDevice8* device);
