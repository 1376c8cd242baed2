// Re-flows a text in place into lines of a given width, breaking at spaces.
// Colour escapes may hold spaces and NULs among their colour bytes, so words
// are found with the bounded reader: an escape is never split or cut.
#include <string>
#include <vector>

#include "text/text_codes.h"
#include "text/text_font.h"

namespace {
struct Word {
  size_t start, length;
};

// Length of the text up to its end; a cut-short escape ends it before its 0x01.
size_t TextLength(const char* text, size_t storage) {
  size_t at = 0;
  for (TextStep step; (step = ReadTextStep(text, at, storage)).kind != TextStepKind::End;) {
    at += step.length;
  }
  return at;
}

std::vector<Word> SplitWords(const std::string& text) {
  std::vector<Word> words;
  size_t at = 0, start = 0;
  bool inWord = false;
  for (TextStep step; (step = ReadTextStep(text.data(), at, text.size())).kind !=
                      TextStepKind::End;) {
    const bool separator = step.kind == TextStepKind::Character && step.code == ' ';
    if (separator && inWord) words.push_back({start, at - start});
    if (!separator && !inWord) start = at;
    inWord = !separator;
    at += step.length;
  }
  if (inWord) words.push_back({start, at - start});
  return words;
}

// The longest prefix of `text` that fits `room` bytes without cutting an escape.
size_t CutAtStepBoundary(const std::string& text, size_t room) {
  size_t at = 0;
  for (TextStep step; (step = ReadTextStep(text.data(), at, text.size())).kind !=
                      TextStepKind::End;) {
    if (at + step.length > room) break;
    at += step.length;
  }
  return at;
}
}  // namespace

HRESULT TextFont::WrapText(char* text, float width, size_t storage) const {
  if (!text || storage == 0) return E_FAIL;
  const std::string source(text, TextLength(text, storage));
  const std::vector<Word> words = SplitWords(source);

  std::string result;
  result.reserve(source.size() + 1);
  float lineWidth = 0.0f;
  for (const Word& word : words) {
    TextExtent extent = {};
    MeasureText(source.data() + word.start, &extent, 0.0f, word.length);
    const float w = static_cast<float>(extent.width);
    if (lineWidth + w > width) {
      result += static_cast<char>(TextLineBreak);
      lineWidth = w;
    } else {
      result += ' ';
      lineWidth += w + Advance(' ');
    }
    result.append(source, word.start, word.length);
  }

  // An unbounded caller promised room for the one character a wrap may add.
  const size_t length =
      storage == TextUnbounded ? result.size() : CutAtStepBoundary(result, storage - 1);
  result.copy(text, length);
  text[length] = '\0';
  return S_OK;
}
