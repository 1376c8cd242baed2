// What the benchmark counts through the game's own device: draw calls, state
// block captures and applications, and vertex-buffer locks by kind, counted by
// wrapping the slots of the device's and the vertex buffers' interface tables
// (every vertex buffer of the device shares one table, the library's too).
#pragma once
#include <windows.h>
#include <d3d8.h>

struct DeviceCallCounts {
  LONG draws = 0;             // DrawPrimitive, DrawIndexedPrimitive and their UP forms
  LONG applies = 0;           // ApplyStateBlock
  LONG captures = 0;          // CaptureStateBlock
  LONG discardLocks = 0;      // vertex-buffer locks with D3DLOCK_DISCARD
  LONG noOverwriteLocks = 0;  // vertex-buffer locks with D3DLOCK_NOOVERWRITE
  LONG plainLocks = 0;        // vertex-buffer locks with neither
};

// Wraps the slots; false when a table cannot be made writable or no vertex
// buffer can be made to find the buffers' table.
bool CountDeviceCalls(IDirect3DDevice8* device);
DeviceCallCounts DeviceCallsSoFar();
DeviceCallCounts operator-(const DeviceCallCounts& a, const DeviceCallCounts& b);
