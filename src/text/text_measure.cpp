// The extent that drawing a text would cover, in text units.
#include "text/text_codes.h"
#include "text/text_device.h"
#include "text/text_font.h"

HRESULT TextFont::MeasureText(const char* text, TextExtent* out, float wrapWidth,
                              size_t storage) const {
  if (!text || !out) return E_FAIL;
  FrameOperationArgs args = {};
  args.kind = FrameMeasure;
  args.values[0] = wrapWidth;
  args.storage = storage;
  const FrameOperation op =
      InTextFrame(*this) ? BeginFrameOperation(args, text, storage) : FrameOperation{};
  if (op.repeated) {
    *out = op.extent;
    return S_OK;
  }

  const float lineHeight = LineHeight();
  float x = 0.0f, widest = 0.0f, height = lineHeight;
  int tabs = 1;
  ReadText(text, storage, [&](const TextStep& step) {
    switch (step.kind) {
      case TextStepKind::LineBreak:
        x = 0.0f;
        tabs = 1;
        height += lineHeight;
        break;
      case TextStepKind::Tab:
        x = TextTabStop * static_cast<float>(tabs++);
        break;
      case TextStepKind::Character:
        // The character that carries a line past the width stays on it.
        if (wrapWidth != 0.0f && x > wrapWidth) {
          x = 0.0f;
          tabs = 1;
          height += lineHeight;
        }
        x += Advance(step.code);
        if (x > widest) widest = x;
        break;
      default:
        break;
    }
  });
  out->width = static_cast<int32_t>(widest);
  out->height = static_cast<int32_t>(height);
  EndFrameOperation(op, out);
  return S_OK;
}
