// A 64-bit hash of bytes, by which the overlay frame finds what it keeps from
// one frame to the next. Whatever a hash finds is then compared byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr uint64_t ContentHashStart = 0x9E3779B97F4A7C15ull;

// Continues `hash` over `count` bytes, eight at a time.
inline uint64_t HashBytes(uint64_t hash, const void* bytes, size_t count) {
  const unsigned char* at = static_cast<const unsigned char*>(bytes);
  for (; count >= 8; count -= 8, at += 8) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    hash = (hash ^ (word * 0x87C37B91114253D5ull)) * 0x4CF5AD432745937Full;
    hash ^= hash >> 31;
  }
  uint64_t tail = count;
  for (size_t i = 0; i < count; ++i) tail |= uint64_t{at[i]} << (8 * (i + 1));
  hash = (hash ^ (tail * 0x87C37B91114253D5ull)) * 0x4CF5AD432745937Full;
  // Every bit of the result depends on every bit hashed, the low ones included.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  return hash;
}
