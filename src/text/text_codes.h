// The renderer's in-band text codes, and the one bounded reader that every
// measuring, wrapping and drawing loop walks a text with. A text may come from
// memory another process rewrites, so the reader never looks past `storage`
// bytes: the storage's end, a NUL, or a colour escape with fewer than its four
// colour bytes left all end the text. CopyTextRead takes such a text once,
// by the same rules, into memory of the library's own.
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

// Copies the bytes that reading `text` takes into `out`, each read once, and
// returns their count: the byte that ended the text is among them, unless the
// storage's end did. Reading the copy with that count as its storage takes
// the same steps as reading the text did when it was copied, whatever the
// text's own storage holds by then. `room` + 1 when the text takes more than
// `room` bytes: `out` then holds only their start.
inline size_t CopyTextRead(char* out, size_t room, const char* text, size_t storage) {
  size_t copied = 0;
  size_t escapeLeft = 0;  // colour bytes still to come after an escape
  while (copied < storage) {
    if (copied == room) return room + 1;
    const char byte = text[copied];
    out[copied++] = byte;
    if (escapeLeft != 0) {
      --escapeLeft;
    } else if (byte == 0) {
      break;
    } else if (static_cast<unsigned char>(byte) == TextColourEscape) {
      // An escape cut short by the storage's end ends the text at its 0x01.
      if (storage - (copied - 1) < TextEscapeLength) break;
      escapeLeft = TextEscapeLength - 1;
    }
  }
  return copied;
}
