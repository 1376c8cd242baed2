// Text in screen pixels: one textured quad per visible character, coloured per
// vertex, so a colour escape costs no draw call.
#include "text/text_codes.h"
#include "text/text_device.h"
#include "text/text_font.h"

namespace {
// Pixel centres sit on whole coordinates; the half-texel shift maps each atlas
// texel onto exactly one pixel.
constexpr float kPixelCentre = 0.5f;
}  // namespace

HRESULT TextFont::DrawScreenText(float x, float y, D3DCOLOR colour, const char* text, float wrapX,
                                 uint32_t drawFlags, size_t storage) {
  if (!device || !vertexBuffer || !text) return E_FAIL;
  const bool framed = InTextFrame(*this);
  GlyphBatch batch;
  if (framed) {
    OpenFrameBatch(batch, {textStateBlock, ScreenVertexFormat, sizeof(ScreenVertex),
                           TextBlockCullMode, (drawFlags & DRAW_SMOOTH) != 0, 0});
  } else {
    const HRESULT opened = OpenOperationBracket(*this, textStateBlock, ScreenVertexFormat,
                                                sizeof(ScreenVertex), drawFlags);
    if (FAILED(opened)) return opened;
    OpenBatch(batch, device, vertexBuffer, sizeof(ScreenVertex));
  }

  FrameOperationArgs args = {};
  args.kind = FrameScreenText;
  args.flags = drawFlags;
  args.values[0] = x;
  args.values[1] = y;
  args.values[2] = wrapX;
  args.colour = colour;
  args.storage = storage;
  const FrameOperation op = framed ? BeginFrameOperation(args, text, storage) : FrameOperation{};
  if (op.repeated) {
    CloseBatch(batch);
    return S_OK;
  }

  const float startX = x;
  const float lineHeight = LineHeight();
  int tabs = 1;
  ReadText(text, storage, [&](const TextStep& step) {
    switch (step.kind) {
      case TextStepKind::Colour:
        colour = step.colour;
        break;
      case TextStepKind::Tab:
        x = startX + TextTabStop * static_cast<float>(tabs++);
        break;
      case TextStepKind::LineBreak:
        x = startX;
        tabs = 1;
        y += lineHeight;
        break;
      case TextStepKind::Character: {
        if (wrapX != 0.0f && x > wrapX) {
          x = startX;
          tabs = 1;
          y += lineHeight;
        }
        const float w = Advance(step.code);
        if (step.code != ' ') {
          const float h = GlyphHeight(step.code);
          const uint32_t glyph = step.code - TextFirstCharacter;
          AppendGlyphQuad(batch, glyphs[glyph],
                          {x - kPixelCentre, y - kPixelCentre, x + w - kPixelCentre,
                           y + h - kPixelCentre, colour, glyph},
                          ScreenVertexFormat);
          FlushBatchIfFull(batch);
        }
        x += w;
        break;
      }
      default:
        break;
    }
  });
  EndFrameOperation(op, nullptr);
  CloseBatch(batch);
  if (!framed) CloseStateBracket(*this);
  return S_OK;
}
