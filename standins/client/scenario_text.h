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

// A chat line as the typical scenario has them: a coloured speaker, the text
// in white, every third line one more colour, 60 characters shown in all.
// `speaker` numbers the line ("Runner_<speaker>: ...").
inline constexpr size_t TypicalChatLineLength = 60;  // characters shown, escapes aside
inline std::string TypicalChatLine(int speaker) {
  const size_t escapes = speaker % 3 == 1 ? 3 : 2;
  std::string line = Colour(0xFFFFD040) + "Runner_" + std::to_string(speaker) + ": " +
                     Colour(0xFFFFFFFF) + (escapes == 3 ? "gg " + Colour(0xFF40FF40) : "");
  return FillTo(line, TypicalChatLineLength + escapes * KEZ_TEXT_COLOUR_LENGTH);
}
