#include "game_speed_probe.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "game_bench.h"

namespace {
constexpr int kProbeBytes = 8 * 1024;
constexpr int kProbePasses = 4;

unsigned char source[kProbeBytes];
unsigned char copy[kProbeBytes];
volatile uint64_t sink;

void FillOnce() {
  static bool filled = false;
  if (filled) return;
  uint32_t x = 0x2545F491u;
  for (unsigned char& b : source) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x);
  }
  filled = true;
}

// A pass: copy the bytes, compare them with the source, and hash them with
// a branch on each byte, as the overlay compares and hashes its texts.
uint64_t Pass(uint64_t seed) {
  std::memcpy(copy, source, sizeof copy);
  copy[seed % kProbeBytes] ^= 1;
  uint64_t hash = seed ^ 0xCBF29CE484222325ull;
  hash += static_cast<uint64_t>(std::memcmp(copy, source, sizeof copy) < 0);
  for (int i = 0; i < kProbeBytes; ++i) {
    const unsigned char b = copy[i];
    if (b < 0x20)
      hash = (hash ^ (b + 0x80u)) * 0x100000001B3ull;
    else
      hash = (hash ^ b) * 0x100000001B3ull;
  }
  return hash;
}
}  // namespace

double TimeSpeedProbeUs() {
  FillOnce();
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  uint64_t hash = sink;
  for (int pass = 0; pass < kProbePasses; ++pass) hash = Pass(hash + static_cast<uint64_t>(pass));
  const double us = MicrosecondsSince(start);
  sink = hash;
  return us;
}
