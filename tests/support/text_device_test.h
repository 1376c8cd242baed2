// The renderer's tests use the plain device fixture: each test makes its own
// window and device and destroys both when it ends.
#pragma once
#include "device_fixture.h"

class TextDeviceTest : public DeviceTest {};

// A render state or a texture-stage state with a value, for tables of what a
// host sets and what a block gives.
struct RenderValue {
  D3DRENDERSTATETYPE state;
  DWORD value;
};
struct StageValue {
  DWORD stage;
  D3DTEXTURESTAGESTATETYPE state;
  DWORD value;
};
