// The renderer's tests use the plain device fixture: each test makes its own
// window and device and destroys both when it ends.
#pragma once
#include "device_fixture.h"

class TextDeviceTest : public DeviceTest {};
