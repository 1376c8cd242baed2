// The overlay frame's two moving vertex shaders: see moving_shaders.h.
#include "text/moving_shaders.h"

#include "text/shader_tokens.h"

namespace {

// The shader's tokens: oPos.xy = v0.xy * c0.xy + c0.zw; oPos.zw = v0.zw (the
// depth, and the rhw of 1 as w); oD0 = v1; oD1 = 0, the specular colour a
// pre-transformed vertex without one has; and for text oT0 = v2.
constexpr size_t kFunctionTokens = 24;
void WriteFunction(DWORD (&out)[kFunctionTokens], bool textured) {
  const DWORD v0 = ShaderSource(D3DSPR_INPUT, 0, D3DVS_NOSWIZZLE);
  const DWORD v1 = ShaderSource(D3DSPR_INPUT, 1, D3DVS_NOSWIZZLE);
  const DWORD tokens[] = {
      D3DVS_VERSION(1, 1),
      D3DSIO_MAD, ShaderDestination(D3DSPR_RASTOUT, D3DSRO_POSITION, WriteXY), v0,
      ShaderSource(D3DSPR_CONST, MoveConstantRegister, D3DVS_NOSWIZZLE),
      ShaderSource(D3DSPR_CONST, MoveConstantRegister, SwizzleZWZW),
      D3DSIO_MOV, ShaderDestination(D3DSPR_RASTOUT, D3DSRO_POSITION, WriteZW), v0,
      D3DSIO_MOV, ShaderDestination(D3DSPR_ATTROUT, 0, D3DSP_WRITEMASK_ALL), v1,
      D3DSIO_SUB, ShaderDestination(D3DSPR_ATTROUT, 1, D3DSP_WRITEMASK_ALL), v1, v1,
  };
  size_t n = 0;
  for (DWORD token : tokens) out[n++] = token;
  if (textured) {
    out[n++] = D3DSIO_MOV;
    out[n++] = ShaderDestination(D3DSPR_TEXCRDOUT, 0, D3DSP_WRITEMASK_ALL);
    out[n++] = ShaderSource(D3DSPR_INPUT, 2, D3DVS_NOSWIZZLE);
  }
  out[n++] = D3DSIO_END;
}

// The ring's vertices as they lie: ScreenVertex and PanelVertex.
constexpr DWORD kTextDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT4),    // x, y, z, rhw
    D3DVSD_REG(1, D3DVSDT_D3DCOLOR),  // colour
    D3DVSD_REG(2, D3DVSDT_FLOAT2),    // u, v
    D3DVSD_END(),
};
constexpr DWORD kPanelDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT4),
    D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
    D3DVSD_END(),
};

// Whether the device runs vertex shaders of version 1.1: in hardware, or in
// software when it processes vertices there.
bool RunsVertexShaders(IDirect3DDevice8* device) {
  D3DCAPS8 caps = {};
  if (SUCCEEDED(device->GetDeviceCaps(&caps)) &&
      caps.VertexShaderVersion >= D3DVS_VERSION(1, 1))
    return true;
  D3DDEVICE_CREATION_PARAMETERS made = {};
  return SUCCEEDED(device->GetCreationParameters(&made)) &&
         (made.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
}
}  // namespace

MoveConstant MoveConstantFor(const PieceMove& move, const D3DVIEWPORT8& viewport) {
  // A pixel x of the target is x = X + (clip x + 1) * Width / 2 in the viewport,
  // and y = Y + (1 - clip y) * Height / 2.
  const float w = 2.0f / static_cast<float>(viewport.Width);
  const float h = 2.0f / static_cast<float>(viewport.Height);
  return {{move.sx * w, -move.sy * h, (move.ox - static_cast<float>(viewport.X)) * w - 1.0f,
           1.0f - (move.oy - static_cast<float>(viewport.Y)) * h}};
}

HRESULT MakeMovingShaders(TextFont& font) {
  // Without them the overlay frame uploads what moved, as it does what changed.
  IDirect3DDevice8* device = font.device;
  if (!RunsVertexShaders(device)) return S_OK;
  DWORD textFunction[kFunctionTokens], panelFunction[kFunctionTokens];
  WriteFunction(textFunction, true);
  WriteFunction(panelFunction, false);
  DWORD text = 0, panel = 0;
  if (FAILED(device->CreateVertexShader(kTextDeclaration, textFunction, &text, 0))) return S_OK;
  if (FAILED(device->CreateVertexShader(kPanelDeclaration, panelFunction, &panel, 0))) {
    device->DeleteVertexShader(text);
    return S_OK;
  }
  font.movingTextShader = text;
  font.movingPanelShader = panel;
  return S_OK;
}
