// The makers of the buffers and state blocks that drawing needs
// (text_device_objects.cpp lists them and runs them after every reset), the
// recording of what the overlay frame changes, and the bracket that saves the
// host's state around a call.
//
// The recorded blocks set every state that changes what text and panels look
// like, so the overlay looks the same whatever state the host's frame ends in;
// the saved block puts the host's state back after each call.
#include <cstring>
#include <initializer_list>
#include <iterator>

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

constexpr DWORD kAllChannels = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                               D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA;

// Text: after the atlas binding and the depth test, in the order recorded.
constexpr StateCall kTextStates[] = {
    R(D3DRS_ALPHABLENDENABLE, TRUE),
    R(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
    R(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
    R(D3DRS_ALPHATESTENABLE, TRUE),
    R(D3DRS_ALPHAREF, 8),
    R(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL),
    R(D3DRS_FILLMODE, D3DFILL_SOLID),
    R(D3DRS_CULLMODE, TextBlockCullMode),
    R(D3DRS_STENCILENABLE, FALSE),
    R(D3DRS_CLIPPING, TRUE),
    R(D3DRS_EDGEANTIALIAS, FALSE),
    R(D3DRS_CLIPPLANEENABLE, 0),
    R(D3DRS_VERTEXBLEND, D3DVBF_DISABLE),
    R(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE),
    R(D3DRS_FOGENABLE, FALSE),
    // World text is unlit: its vertices' colours alone, whatever lights,
    // light colours or material sources the host leaves.
    R(D3DRS_LIGHTING, FALSE),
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
    // Depth-tested fonts compare as designed and leave the host's depth buffer alone.
    R(D3DRS_ZWRITEENABLE, FALSE),
    R(D3DRS_ZFUNC, D3DCMP_LESSEQUAL),
    // Every colour channel written, the blend adding as its factors say, and
    // stage 0's result the one drawn.
    R(D3DRS_COLORWRITEENABLE, kAllChannels),
    R(D3DRS_BLENDOP, D3DBLENDOP_ADD),
    T(0, D3DTSS_RESULTARG, D3DTA_CURRENT),
    // Smooth text filters glyphs on the atlas's edges across them: the
    // device's default wrap finds empty texels there.
    T(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
    T(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP),
};

// Panels. The blend factors and stage 0's operations are set twice, and a
// recorded block keeps the last value of each: panels blend with the colour
// factors, as they always have, and fill with their vertices' colour alone.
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
    // Stage 0 once more: the same fill whatever texture the host left bound, or none.
    T(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1),
    T(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE),
    T(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
    T(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE),
    R(D3DRS_CULLMODE, PanelBlockCullMode),
    R(D3DRS_ZENABLE, D3DZB_FALSE),
    R(D3DRS_ZWRITEENABLE, FALSE),
    R(D3DRS_FILLMODE, D3DFILL_SOLID),
    R(D3DRS_STENCILENABLE, FALSE),
    R(D3DRS_CLIPPLANEENABLE, 0),
    R(D3DRS_VERTEXBLEND, D3DVBF_DISABLE),
    R(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE),
    R(D3DRS_COLORWRITEENABLE, kAllChannels),
    R(D3DRS_BLENDOP, D3DBLENDOP_ADD),
};

// The whole render target: the overlay covers the frame whatever viewport
// the host drew its last items in. False when the target cannot be read.
bool WholeTargetViewport(IDirect3DDevice8* device, D3DVIEWPORT8* viewport) {
  IDirect3DSurface8* target = nullptr;
  if (FAILED(device->GetRenderTarget(&target)) || !target) return false;
  D3DSURFACE_DESC desc = {};
  const HRESULT hr = target->GetDesc(&desc);
  target->Release();
  if (FAILED(hr)) return false;
  *viewport = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
  return true;
}

// The whole-target viewport the last recorded text and panel blocks hold, if
// they hold one: by font and token, as the viewport's width and height.
struct RecordedViewport {
  const TextFont* font = nullptr;
  DWORD block = 0;
  uint64_t size = 0;
};
RecordedViewport textViewport, panelViewport;

uint64_t ViewportSize(const D3DVIEWPORT8& viewport) {
  return (uint64_t{viewport.Width} << 32) | viewport.Height;
}

static_assert(std::size(kTextStates) + 3 <= MaxBlockSettings &&
              std::size(kPanelStates) + 1 <= MaxBlockSettings);

// Adds the calls' settings to `out`, each state once with its last value.
template <size_t N>
size_t AddSettings(const StateCall (&calls)[N], BlockSetting* out, size_t count) {
  for (const StateCall& call : calls) {
    const BlockSettingKind kind =
        call.target == StateTarget::Render ? BlockSettingKind::Render : BlockSettingKind::Stage;
    size_t i = 0;
    while (i < count && !(out[i].kind == kind && out[i].stage == call.stage && out[i].state == call.state)) ++i;
    if (i == count) out[count++] = {kind, call.stage, call.state, 0};
    out[i].value = call.value;
  }
  return count;
}

// Whether a panel block's setting can change a panel's pixels. Stage 0 of
// the panel block selects the vertices' colour and alpha, so what it does
// with a texture (filtering, the second colour argument, the texture
// transform) reaches no pixel, nor does lighting, which pre-transformed
// vertices never get. The recorded block still sets them; the overlay frame
// neither reads nor sets them for panels.
bool ReachesPanelPixels(const BlockSetting& s) {
  if (s.kind == BlockSettingKind::Render) return s.state != D3DRS_LIGHTING;
  if (s.kind != BlockSettingKind::Stage || s.stage != 0) return true;
  return s.state != D3DTSS_MINFILTER && s.state != D3DTSS_MAGFILTER &&
         s.state != D3DTSS_MIPFILTER && s.state != D3DTSS_COLORARG2 &&
         s.state != D3DTSS_TEXTURETRANSFORMFLAGS;
}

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

HRESULT MakeTextVertexBuffer(TextFont& font) {
  IDirect3DVertexBuffer8* buffer = nullptr;
  const HRESULT hr = font.device->CreateVertexBuffer(TextVertexBufferBytes, TextVertexBufferUsage,
                                                     0, D3DPOOL_DEFAULT, &buffer);
  if (SUCCEEDED(hr)) font.vertexBuffer = buffer;
  return hr;
}

HRESULT MakeFrameVertexBuffer(TextFont& font) {
  // Without it the overlay frame does not open: each operation draws on its own.
  IDirect3DVertexBuffer8* buffer = nullptr;
  if (SUCCEEDED(font.device->CreateVertexBuffer(FrameVertexBufferBytes, TextVertexBufferUsage, 0,
                                                D3DPOOL_DEFAULT, &buffer)))
    font.frameVertexBuffer = buffer;
  return S_OK;
}

HRESULT MakeQuadIndexBuffer(TextFont& font) {
  // Without them too the overlay frame does not open.
  IDirect3DIndexBuffer8* buffer = nullptr;
  if (FAILED(font.device->CreateIndexBuffer(FrameIndexBufferBytes, D3DUSAGE_WRITEONLY,
                                            D3DFMT_INDEX16, D3DPOOL_DEFAULT, &buffer)))
    return S_OK;
  BYTE* data = nullptr;
  if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
    buffer->Release();
    return S_OK;
  }
  for (UINT quad = 0; quad < FrameQuads; ++quad) {
    WORD corners[QuadVertices];
    for (UINT i = 0; i < QuadVertices; ++i)
      corners[i] = static_cast<WORD>(quad * QuadCornerVertices + QuadTriangleCorners[i]);
    std::memcpy(data + quad * sizeof corners, corners, sizeof corners);
  }
  buffer->Unlock();
  font.quadIndexBuffer = buffer;
  return S_OK;
}

HRESULT MakeSavedStateBlock(TextFont& font) {
  DWORD block = 0;
  if (FAILED(font.device->CreateStateBlock(D3DSBT_ALL, &block))) return S_OK;
  font.savedStateBlock = block;
  font.device->CaptureStateBlock(block);
  return S_OK;
}

HRESULT RecordTextStateBlock(TextFont& font) {
  IDirect3DDevice8* device = font.device;
  D3DVIEWPORT8 viewport = {};
  const bool wholeTarget = WholeTargetViewport(device, &viewport);
  device->BeginStateBlock();
  device->SetTexture(0, font.texture);
  device->SetRenderState(D3DRS_ZENABLE,
                         (font.flags & FONT_DEPTH_TEST) ? D3DZB_TRUE : D3DZB_FALSE);
  SetStates(device, kTextStates);
  if (wholeTarget) device->SetViewport(&viewport);
  DWORD block = 0;
  if (SUCCEEDED(device->EndStateBlock(&block))) font.textStateBlock = block;
  textViewport = {&font, wholeTarget ? font.textStateBlock : 0, ViewportSize(viewport)};
  return S_OK;
}

HRESULT RecordPanelStateBlock(TextFont& font) {
  IDirect3DDevice8* device = font.device;
  D3DVIEWPORT8 viewport = {};
  const bool wholeTarget = WholeTargetViewport(device, &viewport);
  device->BeginStateBlock();
  SetStates(device, kPanelStates);
  if (wholeTarget) device->SetViewport(&viewport);
  DWORD block = 0;
  if (SUCCEEDED(device->EndStateBlock(&block))) font.panelStateBlock = block;
  panelViewport = {&font, wholeTarget ? font.panelStateBlock : 0, ViewportSize(viewport)};
  return S_OK;
}

size_t RecordedBlockSettings(const TextFont& font, DWORD block, BlockSetting* out) {
  if (block == 0) return 0;
  size_t count = 0;
  const RecordedViewport* viewport = nullptr;
  if (block == font.textStateBlock) {
    out[count++] = {BlockSettingKind::Texture, 0, 0, reinterpret_cast<uintptr_t>(font.texture)};
    out[count++] = {BlockSettingKind::Render, 0, D3DRS_ZENABLE,
                    (font.flags & FONT_DEPTH_TEST) ? DWORD{D3DZB_TRUE} : DWORD{D3DZB_FALSE}};
    count = AddSettings(kTextStates, out, count);
    viewport = &textViewport;
  } else if (block == font.panelStateBlock) {
    BlockSetting all[MaxBlockSettings];
    const size_t settings = AddSettings(kPanelStates, all, 0);
    for (size_t i = 0; i < settings; ++i)
      if (ReachesPanelPixels(all[i])) out[count++] = all[i];
    viewport = &panelViewport;
  } else {
    return 0;
  }
  if (viewport->font == &font && viewport->block == block)
    out[count++] = {BlockSettingKind::Viewport, 0, 0, viewport->size};
  return count;
}

HRESULT RecordFrameStateBlock(TextFont& font) {
  // Recorded, not applied: the values do not matter, only which states the block holds.
  IDirect3DDevice8* device = font.device;
  if (FAILED(device->BeginStateBlock())) return S_OK;
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  SetStates(device, kTextStates);
  SetStates(device, kPanelStates);
  const D3DVIEWPORT8 viewport = {0, 0, 1, 1, 0.0f, 1.0f};
  device->SetViewport(&viewport);
  device->SetVertexShader(ScreenVertexFormat);
  device->SetPixelShader(0);
  DWORD block = 0;
  if (SUCCEEDED(device->EndStateBlock(&block))) font.frameStateBlock = block;
  return S_OK;
}

HRESULT OpenStateBracket(TextFont& font, DWORD recordedBlock) {
  if (!font.savedStateBlock || !recordedBlock) return E_FAIL;
  // A refused capture leaves the block holding an earlier call's values:
  // putting those back would not give the host its own.
  HRESULT hr = font.device->CaptureStateBlock(font.savedStateBlock);
  if (FAILED(hr)) return hr;
  hr = font.device->ApplyStateBlock(recordedBlock);
  // Whatever a refused apply may have set, the host's own values go back over it.
  if (FAILED(hr)) font.device->ApplyStateBlock(font.savedStateBlock);
  return hr;
}

HRESULT OpenOperationBracket(TextFont& font, DWORD recordedBlock, DWORD fvf, UINT stride,
                             uint32_t drawFlags) {
  const HRESULT opened = OpenStateBracket(font, recordedBlock);
  if (FAILED(opened)) return opened;
  IDirect3DDevice8* device = font.device;
  device->SetVertexShader(fvf);
  device->SetPixelShader(0);
  device->SetStreamSource(0, font.vertexBuffer, stride);
  if (drawFlags & DRAW_SMOOTH) {
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  }
  return opened;
}

void CloseStateBracket(TextFont& font) { font.device->ApplyStateBlock(font.savedStateBlock); }
