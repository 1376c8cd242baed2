// The renderer's in-band text codes, and the one bounded reader that every
// walk over a text takes: drawing, measuring, wrapping, and the overlay
// frame's copy of the bytes an operation reads. A text may come from memory
// another process rewrites, so the reader reads each byte once and never
// looks past `storage` bytes: the storage's end, a NUL, or a colour escape
// with fewer than its four colour bytes left all end the text. Whoever walks
// a text does so with ReadText, so that where a text ends, and what its bytes
// mean, is decided here and nowhere else.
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
  // Bytes the step takes. For End, the byte that ended the text (a NUL, or
  // the 0x01 of an escape cut short), which is not the text's: 1, or 0 where
  // the storage's end did.
  size_t length;
  unsigned char code;  // the byte, for every kind but Colour (for End, the ending byte or 0)
  D3DCOLOR colour;     // the escape's colour, for Colour
  size_t at;           // where the step begins in the text
};

// Reads the step at `position`, each of its bytes once.
inline TextStep ReadTextStep(const char* text, size_t position, size_t storage) {
  if (position >= storage) return {TextStepKind::End, 0, 0, 0, position};
  const auto byte = static_cast<unsigned char>(text[position]);
  if (byte == 0) return {TextStepKind::End, 1, byte, 0, position};
  if (byte == TextColourEscape) {
    if (storage - position < TextEscapeLength) return {TextStepKind::End, 1, byte, 0, position};
    D3DCOLOR colour = 0;
    for (size_t i = 4; i >= 1; --i) {
      colour = (colour << 8) | static_cast<unsigned char>(text[position + i]);
    }
    return {TextStepKind::Colour, TextEscapeLength, 0, colour, position};
  }
  if (byte == TextTab) return {TextStepKind::Tab, 1, byte, 0, position};
  if (byte == TextLineBreak) return {TextStepKind::LineBreak, 1, byte, 0, position};
  if (byte >= TextFirstCharacter && byte <= TextLastCharacter) {
    return {TextStepKind::Character, 1, byte, 0, position};
  }
  return {TextStepKind::Ignored, 1, byte, 0, position};
}

// Where a read of a text stopped.
struct TextRead {
  size_t length;  // bytes of its steps: where the text ends
  size_t read;    // bytes read: those and the byte that ended the text, if a byte did
};

// Walks `text` once, in order, handing every step to `visit`: the End that
// stops the walk too, so that a visit sees each byte read. Inline, with no
// call through a pointer: drawing and measuring walk a text with it every frame.
template <typename Visit>
inline TextRead ReadText(const char* text, size_t storage, Visit&& visit) {
  size_t at = 0;
  for (;;) {
    const TextStep step = ReadTextStep(text, at, storage);
    visit(step);
    if (step.kind == TextStepKind::End) return {at, at + step.length};
    at += step.length;
  }
}

// The text's length: the bytes of its steps, the byte that ended it not among them.
inline size_t TextLengthWithin(const char* text, size_t storage) {
  return ReadText(text, storage, [](const TextStep&) {}).length;
}

// Writes back the bytes a step was read from, at `out`: none for an End at
// the storage's end.
inline void WriteTextStep(char* out, const TextStep& step) {
  if (step.kind == TextStepKind::Colour) {
    out[0] = static_cast<char>(TextColourEscape);
    for (size_t i = 1; i < TextEscapeLength; ++i) {
      out[i] = static_cast<char>((step.colour >> (8 * (i - 1))) & 0xFF);
    }
  } else if (step.length == 1) {
    out[0] = static_cast<char>(step.code);
  }
}

// Copies the bytes that reading `text` takes into `out`, and returns their
// count: the byte that ended the text is among them, unless the storage's end
// did. The copy is written from the steps read, each byte of `text` read
// once, so reading the copy with that count as its storage takes the same
// steps as this read did, whatever the text's own storage holds by then.
// `room` + 1 when the text takes more than `room` bytes: `out` then holds
// only the steps that fitted.
inline size_t CopyTextRead(char* out, size_t room, const char* text, size_t storage) {
  bool fits = true;
  const TextRead read = ReadText(text, storage, [&](const TextStep& step) {
    if (!fits || room - step.at < step.length) {
      fits = false;
      return;
    }
    WriteTextStep(out + step.at, step);
  });
  return fits ? read.read : room + 1;
}
