#include "device_fixture.h"

// The bench itself: a real device renders, and read-back returns true pixels.
TEST_F(DeviceTest, ClearedBackBufferReadsBackItsColour) {
  BeginFrame(0xFF3366CC);
  EndFrame();
  BackBufferImage image = ReadBackBuffer();
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  EXPECT_TRUE(ColourNear(image.At(10, 10), 0x3366CC)) << std::hex << image.At(10, 10);
  EXPECT_TRUE(ColourNear(image.At(799, 599), 0x3366CC));
}
