// The vertex buffer and the three state blocks that drawing needs. They live in
// the device's default pool, so they are released before every reset and made
// again after it; the atlas, being managed, stays.
#include <initializer_list>

#include "text/text_device.h"
#include "text/text_font.h"

namespace {
enum class StateTarget { Render, Stage };

struct StateCall {
  StateTarget target;
  DWORD stage;  // texture stage, for Stage
  DWORD state;
  DWORD value;
};

constexpr StateCall R(D3DRENDERSTATETYPE state, DWORD value) {
  return {StateTarget::Render, 0, static_cast<DWORD>(state), value};
}
constexpr StateCall T(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  return {StateTarget::Stage, stage, static_cast<DWORD>(state), value};
}

// Text: after the atlas binding and the depth test, in the order recorded.
constexpr StateCall kTextStates[] = {
    R(D3DRS_ALPHABLENDENABLE, TRUE),
    R(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
    R(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
    R(D3DRS_ALPHATESTENABLE, TRUE),
    R(D3DRS_ALPHAREF, 8),
    R(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL),
    R(D3DRS_FILLMODE, D3DFILL_SOLID),
    R(D3DRS_CULLMODE, D3DCULL_CCW),
    R(D3DRS_STENCILENABLE, FALSE),
    R(D3DRS_CLIPPING, TRUE),
    R(D3DRS_EDGEANTIALIAS, FALSE),
    R(D3DRS_CLIPPLANEENABLE, 0),
    R(D3DRS_VERTEXBLEND, D3DVBF_DISABLE),
    R(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE),
    R(D3DRS_FOGENABLE, FALSE),
    R(D3DRS_LIGHTING, TRUE),
    T(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
    T(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
    T(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
    T(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
    T(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
    T(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
    T(0, D3DTSS_MINFILTER, D3DTEXF_POINT),
    T(0, D3DTSS_MAGFILTER, D3DTEXF_POINT),
    T(0, D3DTSS_MIPFILTER, D3DTEXF_NONE),
    T(0, D3DTSS_TEXCOORDINDEX, 0),
    T(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE),
    T(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
    T(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
};

// Panels. The blend factors are set twice; the recorded block keeps the
// colour factors of the last two calls, which is how panels have always blended.
constexpr StateCall kPanelStates[] = {
    T(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
    T(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
    T(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
    T(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
    T(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE),
    T(0, D3DTSS_MINFILTER, D3DTEXF_POINT),
    T(0, D3DTSS_MAGFILTER, D3DTEXF_POINT),
    T(0, D3DTSS_MIPFILTER, D3DTEXF_NONE),
    T(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
    T(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
    R(D3DRS_ALPHABLENDENABLE, TRUE),
    R(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
    R(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
    R(D3DRS_ALPHATESTENABLE, TRUE),
    R(D3DRS_ALPHAREF, 8),
    R(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL),
    R(D3DRS_FOGENABLE, FALSE),
    R(D3DRS_LIGHTING, TRUE),
    R(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR),
    R(D3DRS_DESTBLEND, D3DBLEND_DESTCOLOR),
};

template <size_t N>
void SetStates(IDirect3DDevice8* device, const StateCall (&calls)[N]) {
  for (const StateCall& call : calls) {
    if (call.target == StateTarget::Render) {
      device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(call.state), call.value);
    } else {
      device->SetTextureStageState(call.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(call.state),
                                   call.value);
    }
  }
}
}  // namespace

HRESULT TextFont::CreateDeviceResources() {
  if (!device) return E_FAIL;
  // Made twice without a release in between, the first set would leak.
  ReleaseDeviceResources();

  IDirect3DVertexBuffer8* buffer = nullptr;
  HRESULT hr = device->CreateVertexBuffer(TextVertexBufferBytes, TextVertexBufferUsage, 0,
                                          D3DPOOL_DEFAULT, &buffer);
  if (FAILED(hr)) return hr;
  vertexBuffer = buffer;

  device->CreateStateBlock(D3DSBT_ALL, &savedStateBlock);
  device->CaptureStateBlock(savedStateBlock);

  device->BeginStateBlock();
  device->SetTexture(0, texture);
  device->SetRenderState(D3DRS_ZENABLE, (flags & FONT_DEPTH_TEST) ? D3DZB_TRUE : D3DZB_FALSE);
  SetStates(device, kTextStates);
  device->EndStateBlock(&textStateBlock);

  device->BeginStateBlock();
  SetStates(device, kPanelStates);
  device->EndStateBlock(&panelStateBlock);

  device->ApplyStateBlock(savedStateBlock);
  return S_OK;
}

HRESULT TextFont::ReleaseDeviceResources() {
  if (vertexBuffer) {
    vertexBuffer->Release();
    vertexBuffer = nullptr;
  }
  if (device) {
    for (DWORD token : {savedStateBlock, textStateBlock, panelStateBlock}) {
      if (token != 0) device->DeleteStateBlock(token);
    }
  }
  savedStateBlock = textStateBlock = panelStateBlock = 0;
  return S_OK;
}

void OpenStateBracket(TextFont& font, DWORD recordedBlock) {
  font.device->CaptureStateBlock(font.savedStateBlock);
  font.device->ApplyStateBlock(recordedBlock);
}

void CloseStateBracket(TextFont& font) { font.device->ApplyStateBlock(font.savedStateBlock); }
