// Texts for link-block scenarios: a colour escape, and words filling a text
// to an exact length. Shared by the benchmark's scenarios and the tests that
// draw blocks like them.
#pragma once
#include <cstdint>
#include <string>

#include "kez/link_block.h"

inline std::string Colour(uint32_t argb) {
  std::string escape(1, KEZ_TEXT_COLOUR);
  for (int i = 0; i < 4; ++i) escape += static_cast<char>((argb >> (8 * i)) & 0xFF);
  return escape;
}

// Words until `length` bytes, cut at exactly that length.
inline std::string FillTo(std::string text, size_t length) {
  static const char* const words[] = {"the", "docks", "are", "clear,", "meet", "at",
                                      "the",  "bridge", "in", "five", "minutes"};
  for (size_t i = 0; text.size() < length; ++i) {
    text += words[i % (sizeof words / sizeof words[0])];
    text += ' ';
  }
  return text.substr(0, length);
}
