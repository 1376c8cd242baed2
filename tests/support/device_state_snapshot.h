// Everything of a device's state that the overlay may touch, read back through
// the device's own Get methods: every render state, the texture-stage states
// of stages 0 and 1, the transforms, the viewport, the material, the first
// lights (set or not, on or off, and their values), the textures of stages 0
// and 1, stream 0, the indices and their base vertex, the vertex shader, the
// first vertex shader constants and
// the pixel shader; and, though the overlay sets none, the user clip planes. A state the host left at its
// default counts as much as one it set: the whole list is read every time,
// whatever a test changed.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include <string>

struct DeviceStateSnapshot {
  static constexpr int kRenderStates = 76;  // every D3D8 render state
  static constexpr int kStageStates = 27;   // every texture-stage state
  static constexpr int kStages = 2;
  static constexpr int kTransforms = 5;     // world, view, projection, textures 0 and 1
  static constexpr int kLights = 8;         // light indices 0 to 7
  static constexpr int kClipPlanes = 6;     // as many as Direct3D 8 devices offer
  // c0 on: as many as the device holds, up to 256 (those it does not, 0).
  static constexpr int kVertexConstants = 256;

  struct Light {
    bool set;   // GetLight answered: the light has been given values
    BOOL on;
    D3DLIGHT8 values;
  };

  DWORD render[kRenderStates];
  DWORD stage[kStages][kStageStates];
  D3DMATRIX transforms[kTransforms];
  D3DVIEWPORT8 viewport;
  D3DMATERIAL8 material;
  Light lights[kLights];
  float clipPlanes[kClipPlanes][4];  // 0 where the device has no such plane
  IDirect3DBaseTexture8* textures[kStages];  // compared, never used: no reference kept
  IDirect3DVertexBuffer8* stream;            // likewise
  UINT stride;
  IDirect3DIndexBuffer8* indices;            // likewise
  UINT baseVertex;
  DWORD vertexShader;
  float vertexConstants[kVertexConstants][4];  // 0 where the device will not tell them
  DWORD pixelShader;
};

DeviceStateSnapshot TakeDeviceState(IDirect3DDevice8* device);

// The first thing that differs between two snapshots, named with both values;
// empty when they are the same.
std::string FirstDifference(const DeviceStateSnapshot& before, const DeviceStateSnapshot& after);
