// The renderer's tests use the plain device fixture: each test makes its own
// window and device and destroys both when it ends.
#pragma once
#include "device_fixture.h"
#include "text/text_font.h"

class TextDeviceTest : public DeviceTest {};

// A device with an "Arial" bold font whose atlas and device resources are made
// for each test and released after it.
class FontDeviceTest : public TextDeviceTest {
 protected:
  explicit FontDeviceTest(uint32_t pointSize = 10) : font{"Arial", pointSize, FONT_BOLD} {}
  void SetUp() override {
    TextDeviceTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
    ASSERT_EQ(font.CreateDeviceResources(), S_OK);
  }
  void TearDown() override {
    font.ReleaseDeviceResources();
    font.ReleaseTexture();
    TextDeviceTest::TearDown();
  }
  TextFont font;
};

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
