// Text as flat quads in the space of the device's current transforms (name
// tags over players). Drawn unlit, its colour in every vertex: whatever
// lights, light colours or material sources the host leaves on, a tag shows
// only the colours of its text, and a colour escape costs no draw.
#include <cmath>

#include "text/text_codes.h"
#include "text/text_device.h"
#include "text/text_font.h"

namespace {
// A channel of 0..1 as the nearest of a colour's 256 steps; outside that
// range the nearest end, NaN none.
DWORD ChannelByte(float value, int shift) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return DWORD{0xFF} << shift;
  return static_cast<DWORD>(std::lround(value * 255.0f)) << shift;
}

D3DCOLOR ColourOf(float r, float g, float b, float a) {
  return ChannelByte(a, 24) | ChannelByte(r, 16) | ChannelByte(g, 8) | ChannelByte(b, 0);
}
}  // namespace

HRESULT TextFont::DrawWorldText(const char* text, uint32_t drawFlags, float r, float g, float b,
                                float a, size_t storage) {
  if (!device || !vertexBuffer || !text) return E_FAIL;
  const bool framed = InTextFrame(*this);
  GlyphBatch batch;
  D3DMATRIX world = {};
  if (framed) {
    // The frame draws it under the transforms the device holds now: the
    // caller's world matrix is for this text only.
    OpenFrameBatch(batch, {textStateBlock, WorldVertexFormat, sizeof(WorldVertex),
                           (drawFlags & DRAW_NO_CULL) ? DWORD{D3DCULL_NONE} : TextBlockCullMode,
                           (drawFlags & DRAW_SMOOTH) != 0, 0});
  } else {
    // Placed in world space here when the world matrix allows (text_device.h).
    const bool placed = SUCCEEDED(device->GetTransform(D3DTS_WORLD, &world)) && IsAffine(world);
    const HRESULT opened = OpenOperationBracket(*this, textStateBlock, WorldVertexFormat,
                                                sizeof(WorldVertex), drawFlags);
    if (FAILED(opened)) return opened;
    if (placed) {
      batch.world = &world;
      SetTextTransform(device, D3DTS_WORLD, IdentityWorld);
    }
    if (drawFlags & DRAW_NO_CULL) device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }

  FrameOperationArgs args = {};
  args.kind = FrameWorldText;
  args.flags = drawFlags;
  args.values[0] = r;
  args.values[1] = g;
  args.values[2] = b;
  args.values[3] = a;
  args.storage = storage;
  const FrameOperation op = framed ? BeginFrameOperation(args, text, storage) : FrameOperation{};
  if (op.repeated) {
    CloseBatch(batch);
    return S_OK;
  }

  float x = 0.0f, y = 0.0f;
  if (drawFlags & DRAW_CENTRED) {
    TextExtent extent = {};
    MeasureText(text, &extent, 0.0f, storage);
    x = static_cast<float>(extent.width) * WorldUnitsPerTextUnit * -0.5f;
    y = static_cast<float>(extent.height) * WorldUnitsPerTextUnit * -0.5f;
  }

  D3DCOLOR colour = ColourOf(r, g, b, a);
  const float startX = x;
  const float lineStep = WorldUnitsPerTextUnit * LineHeight();
  if (!framed) OpenBatch(batch, device, vertexBuffer, sizeof(WorldVertex));
  ReadText(text, storage, [&](const TextStep& step) {
    switch (step.kind) {
      case TextStepKind::LineBreak:
        x = startX;
        y -= lineStep;
        break;
      case TextStepKind::Colour:
        colour = step.colour;
        break;
      case TextStepKind::Character: {
        const float w = WorldUnitsPerTextUnit * Advance(step.code);
        if (step.code != ' ') {
          const float h = WorldUnitsPerTextUnit * GlyphHeight(step.code);
          const uint32_t glyph = step.code - TextFirstCharacter;
          // The cell rises from the pen: its bottom is the pen's y.
          AppendGlyphQuad(batch, glyphs[glyph], {x, y + h, x + w, y, colour, glyph},
                          WorldVertexFormat);
          FlushBatchIfFull(batch);
        }
        x += w;
        break;
      }
      default:  // world text has no tab stops
        break;
    }
  });
  EndFrameOperation(op, nullptr);
  CloseBatch(batch);
  if (!framed) CloseStateBracket(*this);
  return S_OK;
}
