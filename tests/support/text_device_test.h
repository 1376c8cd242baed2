// The renderer's tests use the plain device fixture: each test makes its own
// window and device and destroys both when it ends.
#pragma once
#include "device_fixture.h"
#include "text/text_font.h"

class TextDeviceTest : public DeviceTest {};

inline D3DMATRIX Identity() {
  D3DMATRIX m = {};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// An identity view and a projection of ten pixels a world unit about the
// middle of an 800 x 600 target (a text unit is a pixel); returns the
// projection. The world matrix is the caller's.
inline D3DMATRIX SetTenPixelsAWorldUnit(IDirect3DDevice8* device) {
  D3DMATRIX view = Identity(), projection = Identity();
  projection._11 = 2.0f / 80.0f;
  projection._22 = 2.0f / 60.0f;
  projection._43 = 0.5f;
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  return projection;
}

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
