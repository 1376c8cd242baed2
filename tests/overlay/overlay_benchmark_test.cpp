// Not a test: the median time of one full overlay frame, every section filled.
// Run with --gtest_also_run_disabled_tests --gtest_filter=*Benchmark*.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "guarded_block.h"
#include "link/link_block.h"
#include "overlay/overlay_frame.h"
#include "overlay_test_support.h"

class OverlayBenchmark : public OverlayDeviceTest {};

TEST_F(OverlayBenchmark, DISABLED_MedianFullFrame) {
  GuardedLinkBlock block;
  TestPlayerTable table;
  HostVersion.playerTableAddress = table.Address();
  table.Place(0, 0.0f, 0.0f, 0.0f);
  for (int k = 0; k < 8; ++k) {
    // The players stand 5 apart, the last at x 35, so all eight are within tag range. Health runs
    // from 0 to 87.5 and gives bars of different length and colour.
    table.Place(k + 1, 5.0f * k, 3.0f, 0.0f, 12.5f * k);
    int32_t row = k + 1;
    std::memcpy(&block->tagRecords[k].playerIndex, &row, 4);
    std::snprintf(block->tagRecords[k].name, sizeof block->tagRecords[k].name, "Player%d", k);
  }
  // The end mark in the ninth record ends the tag pass after the eight filled ones.
  int32_t end = -1;
  std::memcpy(&block->tagRecords[8].playerIndex, &end, 4);
  // The length 5 is given because the green escape contains zero bytes: built from the literal
  // alone, the string would end after its first byte.
  const std::string white("\x01\xff\xff\xff\xff", 5), green("\x01\x00\xff\x00\xff", 5);
  for (int i = 0; i < ChatLineCount; ++i) {
    std::string line = white + "Player" + std::to_string(i) + ": " + green + "a chat line number " +
                       std::to_string(i) + " of the log";
    std::memcpy(block->chatLines[i], line.c_str(), line.size() + 1);
  }
  std::string list = "Players\n";
  for (int i = 0; i < 16; ++i) list += "Player" + std::to_string(i) + "\t" + std::to_string(i * 7) + "\t" + std::to_string(i * 3) + "\n";
  std::memcpy(block->playerListText, list.c_str(), list.size() + 1);
  std::snprintf(block->typedText, sizeof block->typedText, "hello everyone, this is a typed line");
  chatInputMode = 1;
  scoreboardHeld = 1;
  // This is the full height on a screen 600 high, so the box does not grow while the frames are
  // timed.
  chatBoxHeight = 103.52f;
  D3DMATRIX view = {};
  view._11 = view._22 = view._33 = view._44 = 1.0f;

  std::vector<double> times;
  LARGE_INTEGER frequency, t0, t1;
  QueryPerformanceFrequency(&frequency);
  for (int frame = 0; frame < 41; ++frame) {
    // The leading 0x02 asks for the text to be wrapped and is replaced once that is done. Writing
    // the message again for each frame keeps the wrapping in the measured time.
    std::string message = "\x02Welcome to the server. Frame " + std::to_string(frame) + " of the benchmark, long enough to wrap twice over five hundred pixels of bold Arial text.";
    std::memcpy(block->messageText, message.c_str(), message.size() + 1);
    BeginFrame();
    // The first frame redirects SetTransform, so a view set from the second frame on is captured.
    if (frame == 1) device->SetTransform(D3DTS_VIEW, &view);
    QueryPerformanceCounter(&t0);
    DrawOverlay(device);
    QueryPerformanceCounter(&t1);
    // The first frame is left out because it includes one-time work, which leaves 40 times. Ticks
    // become milliseconds: 15000 ticks at 10 MHz are 1.5.
    if (frame > 0) times.push_back(1e3 * static_cast<double>(t1.QuadPart - t0.QuadPart) / frequency.QuadPart);
  }
  std::sort(times.begin(), times.end());
  // With 40 sorted times, index 20 is the upper of the two middle values.
  std::printf("overlay frame: median %.3f ms over %zu frames (min %.3f, max %.3f)\n",
              times[times.size() / 2], times.size(), times.front(), times.back());
}
