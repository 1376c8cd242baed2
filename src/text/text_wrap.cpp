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

std::vector<Word> SplitWords(const std::string& text) {
  std::vector<Word> words;
  size_t start = 0;
  bool inWord = false;
  const TextRead read = ReadText(text.data(), text.size(), [&](const TextStep& step) {
    if (step.kind == TextStepKind::End) return;
    const bool separator = step.kind == TextStepKind::Character && step.code == ' ';
    if (separator && inWord) words.push_back({start, step.at - start});
    if (!separator && !inWord) start = step.at;
    inWord = !separator;
  });
  if (inWord) words.push_back({start, read.length - start});
  return words;
}

// The longest prefix of `text` that fits `room` bytes without cutting an
// escape: an escape cut by the room's end ends the text before it, as one cut
// by a storage's end does.
size_t CutAtStepBoundary(const std::string& text, size_t room) {
  return TextLengthWithin(text.data(), room < text.size() ? room : text.size());
}
}  // namespace

HRESULT TextFont::WrapText(char* text, float width, size_t storage) const {
  if (!text || storage == 0) return E_FAIL;
  const std::string source(text, TextLengthWithin(text, storage));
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
