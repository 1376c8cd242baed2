// Filled rectangles: the chat box, the player list and the boxes behind text.
#include <cstring>

#include "text/text_device.h"
#include "text/text_font.h"

namespace {
HRESULT DrawPanel(TextFont& font, float left, float top, float right, float bottom,
                  D3DCOLOR colour) {
  const QuadCorners panel = {left, top, right, bottom, colour, 0};
  if (InTextFrame(font)) {
    GlyphBatch batch;
    OpenFrameBatch(batch, {font.panelStateBlock, PanelVertexFormat, sizeof(PanelVertex),
                           PanelBlockCullMode, 0, 0});
    AppendFrameQuad(batch, panel);
    CloseBatch(batch);
    return S_OK;
  }
  alignas(16) BYTE corners[PanelVertices * sizeof(PanelVertex)];
  WritePanel(corners, panel);
  const HRESULT opened =
      OpenOperationBracket(font, font.panelStateBlock, PanelVertexFormat, sizeof(PanelVertex), 0);
  if (FAILED(opened)) return opened;
  BYTE* data = nullptr;
  if (SUCCEEDED(font.vertexBuffer->Lock(0, 0, &data, 0))) {
    if (data) memcpy(data, corners, sizeof(corners));
    font.vertexBuffer->Unlock();
    // Without the corners written the buffer holds stale vertices: draw nothing.
    if (data) font.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  }
  CloseStateBracket(font);
  return S_OK;
}
}  // namespace

HRESULT TextFont::DrawRect(float centreX, float top, float width, float height, float pad,
                           D3DCOLOR colour) {
  if (!device || !vertexBuffer) return E_FAIL;
  const float left = centreX - width * 0.5f - pad;
  const float right = centreX - width * 0.5f + width + pad;
  return DrawPanel(*this, left, top, right, top + height + pad, colour);
}

HRESULT TextFont::DrawTextBox(float centreX, float centreY, float pad, D3DCOLOR boxColour,
                              D3DCOLOR textColour, const char* text, uint32_t drawFlags,
                              size_t storage) {
  if (!device || !vertexBuffer || !text) return E_FAIL;
  TextExtent extent = {};
  MeasureText(text, &extent, 0.0f, storage);
  const float textLeft = centreX - static_cast<float>(extent.width / 2);
  const float textTop = centreY - static_cast<float>(extent.height / 2);
  const HRESULT box = DrawPanel(*this, textLeft - pad, textTop - pad,
                               textLeft + static_cast<float>(extent.width) + pad,
                               textTop + static_cast<float>(extent.height) + pad, boxColour);
  const HRESULT drawn = DrawScreenText(textLeft, textTop, textColour, text, 0.0f, drawFlags, storage);
  return FAILED(box) ? box : drawn;
}
