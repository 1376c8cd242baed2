// Text as flat quads in the space of the device's current transforms (name
// tags over players). Its colour lives in the material, so every colour escape
// draws what came before it; inside the overlay frame the colour goes into the
// vertices instead, lit as the material would be, and the text is one draw.
#include <cmath>
#include <initializer_list>

#include "text/text_codes.h"
#include "text/text_device.h"
#include "text/text_font.h"

namespace {
constexpr float kColourByteScale = 1.0f / 255.0f;

D3DMATERIAL8 FillMaterial(float r, float g, float b, float a) {
  D3DMATERIAL8 material = {};
  material.Diffuse = {r, g, b, a};
  material.Ambient = {r, g, b, a};
  return material;
}

D3DMATERIAL8 MaterialOfColour(D3DCOLOR colour) {
  auto channel = [colour](int shift) {
    return static_cast<float>((colour >> shift) & 0xFF) * kColourByteScale;
  };
  return FillMaterial(channel(16), channel(8), channel(0), channel(24));
}

// The colour whose bytes give exactly the material (r, g, b, a), as a colour
// escape would: false when one of them is no byte's value.
bool ColourOfMaterial(float r, float g, float b, float a, D3DCOLOR* colour) {
  struct Channel {
    float value;
    int shift;  // where its byte goes in an ARGB colour
  };
  *colour = 0;
  for (const Channel& c : {Channel{r, 16}, Channel{g, 8}, Channel{b, 0}, Channel{a, 24}}) {
    if (!(c.value >= 0.0f && c.value <= 1.0f)) return false;  // NaN too
    const long byte = std::lround(c.value * 255.0f);
    if (static_cast<float>(byte) * kColourByteScale != c.value) return false;
    *colour |= static_cast<D3DCOLOR>(byte) << c.shift;
  }
  return true;
}
}  // namespace

HRESULT TextFont::DrawWorldText(const char* text, uint32_t drawFlags, float r, float g, float b,
                                float a, size_t storage) {
  if (!device || !vertexBuffer || !text) return E_FAIL;
  const bool framed = InTextFrame(*this);
  // In the frame a colour that bytes can hold goes into the vertices, and the
  // whole text is one draw; any other starting colour keeps to the material.
  D3DCOLOR vertexColour = 0;
  const bool coloured = framed && ColourOfMaterial(r, g, b, a, &vertexColour);
  const DWORD vertexFormat = coloured ? WorldColouredVertexFormat : WorldVertexFormat;
  GlyphBatch batch;
  if (framed) {
    // Drawn by the end of the call: the caller's transforms are for this text only.
    OpenFrameBatch(batch, {textStateBlock, vertexFormat,
                           coloured ? UINT{sizeof(WorldColouredVertex)} : UINT{sizeof(WorldVertex)},
                           D3DPT_TRIANGLELIST,
                           (drawFlags & DRAW_NO_CULL) ? DWORD{D3DCULL_NONE} : TextBlockCullMode,
                           (drawFlags & DRAW_SMOOTH) != 0});
  } else {
    OpenStateBracket(*this, textStateBlock);
    device->SetVertexShader(WorldVertexFormat);
    device->SetPixelShader(0);
    device->SetStreamSource(0, vertexBuffer, sizeof(WorldVertex));
  }
  D3DMATERIAL8 material = FillMaterial(r, g, b, a);
  device->SetMaterial(&material);
  if (!framed && (drawFlags & DRAW_SMOOTH)) {
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  }

  float x = 0.0f, y = 0.0f;
  if (drawFlags & DRAW_CENTRED) {
    TextExtent extent = {};
    MeasureText(text, &extent, 0.0f, storage);
    x = static_cast<float>(extent.width) * WorldUnitsPerTextUnit * -0.5f;
    y = static_cast<float>(extent.height) * WorldUnitsPerTextUnit * -0.5f;
  }
  if (!framed && (drawFlags & DRAW_NO_CULL)) device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

  const float startX = x;
  const float lineStep = WorldUnitsPerTextUnit * LineHeight();
  if (!framed) OpenBatch(batch, device, vertexBuffer, sizeof(WorldVertex));
  for (size_t at = 0;;) {
    const TextStep step = ReadTextStep(text, at, storage);
    if (step.kind == TextStepKind::End) break;
    at += step.length;
    switch (step.kind) {
      case TextStepKind::LineBreak:
        x = startX;
        y -= lineStep;
        break;
      case TextStepKind::Colour:
        if (coloured) {
          vertexColour = step.colour;
          break;
        }
        FlushBatch(batch);
        material = MaterialOfColour(step.colour);
        device->SetMaterial(&material);
        break;
      case TextStepKind::Character: {
        const float w = WorldUnitsPerTextUnit * Advance(step.code);
        if (step.code != ' ') {
          const float h = WorldUnitsPerTextUnit * GlyphHeight(step.code);
          const uint32_t glyph = step.code - TextFirstCharacter;
          // The cell rises from the pen: its bottom is the pen's y.
          AppendGlyphQuad(batch, glyphs[glyph], {x, y + h, x + w, y, vertexColour, glyph},
                          vertexFormat);
          FlushBatchIfFull(batch);
        }
        x += w;
        break;
      }
      default:  // world text has no tab stops
        break;
    }
  }
  CloseBatch(batch);
  if (!framed) CloseStateBracket(*this);
  return S_OK;
}
