// DeviceTest for the renderer's tests, keeping each test window until the
// program ends: under the shared Wine session, destroying a window that a
// Direct3D device has drawn into takes the whole test program down with an X
// error, which would hide every later test's result.
#pragma once
#include "device_fixture.h"

class TextDeviceTest : public DeviceTest {
 protected:
  void TearDown() override {
    if (device) device->Release();
    if (d3d) d3d->Release();
    device = nullptr;
    d3d = nullptr;
    window = nullptr;
  }
};
