// What the benchmark counts and times through the game's own device: every
// function of the device, of its vertex and index buffers and of its textures
// that the library calls, timed by the probes of
// standins/bench_library/bench_probes.h (each probe's calls are the calls by
// kind), with draws, state block captures and applications, locks by kind and
// the vertex and index bytes handed over also counted, and the device
// resources the library makes summed up. The wrappers
// sit in the interface tables (shared by every device of the driver, and by
// every vertex buffer), placed before the library's own replacements so that
// the library's calls to what it replaced (EndScene, SetTransform) are timed too.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include "../bench_library/bench_probes.h"

struct DeviceCallCounts {
  LONG draws = 0;             // DrawPrimitive, DrawIndexedPrimitive and their UP forms
  LONG applies = 0;           // ApplyStateBlock
  LONG captures = 0;          // CaptureStateBlock
  LONG discardLocks = 0;      // vertex-buffer locks with D3DLOCK_DISCARD
  LONG noOverwriteLocks = 0;  // vertex-buffer locks with D3DLOCK_NOOVERWRITE
  LONG plainLocks = 0;        // vertex-buffer locks with neither
  LONG indexLocks = 0;        // index-buffer locks, of any kind
  LONG textureLocks = 0;      // texture LockRect calls, of any kind
  // Vertex bytes handed to the device: each vertex-buffer lock's size (the
  // whole buffer's when it asks for 0), the vertices of each draw from
  // memory (their count times their stride), and the vertex shader constants
  // set (16 bytes a register: the library draws changed text from constants),
  // counted when the call succeeds.
  LONG64 uploadBytes = 0;
  // Index bytes handed to the device: each index-buffer lock's size (the
  // whole buffer's when it asks for 0) and the indices of each indexed draw
  // from memory.
  LONG64 indexBytes = 0;
};

// Before Direct3D is created for the game: wraps the IDirect3D8 table's
// CreateDevice, whose wrapper wraps the device's tables as soon as the driver
// has made the device, before anything else can call it. False when Direct3D
// cannot be made or its table written.
bool CountCallsFromDeviceCreation();
// Whether the wrappers about to be installed also time every other device
// function the library calls (the probed runs: their breakdown), or only
// count (the draws, state blocks, locks and resources, and EndScene timed):
// a run that times the product carries no more of the game's probes than it
// needs. Every call is timed unless told otherwise.
void TimeEveryDeviceCall(bool timeEvery);
// For a device made without the wrapper above: wraps its tables now (the
// library's replacements, if any, are then wrapped instead of wrapping them).
bool CountDeviceCalls(IDirect3DDevice8* device);
bool DeviceCallsCounted();

DeviceCallCounts DeviceCallsSoFar();
// Calls made so far through every wrapped function, whoever made them.
unsigned long WrappedCallsSoFar();
DeviceCallCounts operator-(const DeviceCallCounts& a, const DeviceCallCounts& b);

// The probe table the wrappers charge: the game's own, or the bench library's.
BenchProbes& ActiveProbes();
void UseProbes(BenchProbes* probes);
// The name of a device or vertex-buffer probe slot, or null for one not wrapped.
const char* DeviceProbeName(int slot);

// Device resources made by calls from inside [base, base + size): the library's.
void AttributeResourcesTo(const void* base, size_t size);
struct ResourceFigures {
  unsigned long long textureBytes = 0;       // every level of every texture
  unsigned long long vertexBufferBytes = 0;  // and index buffers
  LONG stateBlocks = 0;                      // made and not yet deleted
};
ResourceFigures LibraryResources();
