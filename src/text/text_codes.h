// The renderer's in-band text codes, and the one bounded reader that every
// measuring, wrapping and drawing loop walks a text with. A text may come from
// memory another process rewrites, so the reader never looks past `storage`
// bytes: the storage's end, a NUL, or a colour escape with fewer than its four
// colour bytes left all end the text.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstddef>
#include <cstdint>

inline constexpr unsigned char TextColourEscape = 0x01;
inline constexpr unsigned char TextTab = 0x09;
inline constexpr unsigned char TextLineBreak = 0x0A;
inline constexpr unsigned char TextFirstCharacter = 32;
inline constexpr unsigned char TextLastCharacter = 127;
inline constexpr size_t TextEscapeLength = 5;  // 0x01 and a little-endian colour
inline constexpr float TextTabStop = 50.0f;

enum class TextStepKind { End, Colour, Tab, LineBreak, Character, Ignored };

struct TextStep {
  TextStepKind kind;
  size_t length;        // bytes this step takes
  unsigned char code;   // the character, for Character
  D3DCOLOR colour;      // the escape's colour, for Colour
};

inline TextStep ReadTextStep(const char* text, size_t position, size_t storage) {
  if (position >= storage) return {TextStepKind::End, 0, 0, 0};
  const auto byte = static_cast<unsigned char>(text[position]);
  if (byte == 0) return {TextStepKind::End, 0, 0, 0};
  if (byte == TextColourEscape) {
    if (storage - position < TextEscapeLength) return {TextStepKind::End, 0, 0, 0};
    D3DCOLOR colour = 0;
    for (size_t i = 4; i >= 1; --i) {
      colour = (colour << 8) | static_cast<unsigned char>(text[position + i]);
    }
    return {TextStepKind::Colour, TextEscapeLength, 0, colour};
  }
  if (byte == TextTab) return {TextStepKind::Tab, 1, byte, 0};
  if (byte == TextLineBreak) return {TextStepKind::LineBreak, 1, byte, 0};
  if (byte >= TextFirstCharacter && byte <= TextLastCharacter) {
    return {TextStepKind::Character, 1, byte, 0};
  }
  return {TextStepKind::Ignored, 1, byte, 0};
}
