// The "screenshot" command: saves the picture the player sees as a bitmap.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include <cstdint>

// The "screenshot" command: fileName may be null for a generated name. Saves
// the front buffer at once when it holds the game's picture; otherwise asks
// for the back buffer at the end of the next frame, and the reply waits for it.
void RunScreenshotCommand(const char* fileName, bool silent);

// Saves every capture asked for since the last frame from the device's back
// buffer, and prints each one's reply. Run at the end of a frame drawn into
// the back buffer, after the overlay and the host's EndScene; a few atomic
// loads when nothing was asked.
void TakeAskedScreenshots(IDirect3DDevice8* device);

// The front buffer's size, what its copy must measure: the display's mode,
// the whole screen for a game in a window. Kept apart from the overlay's
// layout size, the back buffer's. False when the device cannot tell.
bool ReadFrontBufferSize(IDirect3DDevice8* device, UINT* width, UINT* height);

// Restarts the sequence of generated names from `seed` (tests only; the
// library seeds itself once, on its first generated name).
void SeedScreenshotNames(uint32_t seed);

// Forgets every capture still waiting for a frame, without a reply (tests only).
void DropAskedScreenshots();
