// The overlay frame's vertex shader that draws screen text from constants:
// see constant_text_shader.h.
#include "text/constant_text_shader.h"

#include <cstring>

#include "text/shader_tokens.h"
#include "text/text_vertex_formats.h"

namespace {
// A quad's constant `k`, read at a0.x past QuadConstantRegister.
constexpr DWORD QuadConstant(DWORD k) {
  return ShaderSource(D3DSPR_CONST, QuadConstantRegister + k, D3DVS_NOSWIZZLE,
                      D3DVS_ADDRMODE_RELATIVE);
}
constexpr DWORD Fixed(DWORD swizzle) {
  return ShaderSource(D3DSPR_CONST, FixedConstantRegister, swizzle);
}

// Each edge pair is taken as a * (1 - t) + b * t, a product by 1 and one by
// 0 summed: the edge exactly. The corner then goes to clip space as the
// moving shader takes a corner there: oPos.xy = p * c0.xy + c0.zw.
//   mov a0.x, v1.x
//   mul r0, v0, c[a0.x + 2]        ; corners
//   add r0.xy, r0.xy, r0.zw
//   mad oPos.xy, r0.xy, c0, c0.zw
//   mov oPos.zw, c1.xyxy           ; the depth, and w 1
//   mul r1, v0, c[a0.x + 3]        ; the glyph in the atlas
//   add oT0.xy, r1.xy, r1.zw
//   mov oT0.zw, c1                 ; 0, 1: as two coordinates are read
//   mov oD0, c[a0.x + 4]           ; the colour
//   mov oD1, c1.zzzz               ; no specular colour
constexpr DWORD kFunction[] = {
    D3DVS_VERSION(1, 1),
    D3DSIO_MOV, ShaderDestination(D3DSPR_ADDR, 0, WriteX),
    ShaderSource(D3DSPR_INPUT, 1, SwizzleXXXX),
    D3DSIO_MUL, ShaderDestination(D3DSPR_TEMP, 0, D3DSP_WRITEMASK_ALL),
    ShaderSource(D3DSPR_INPUT, 0, D3DVS_NOSWIZZLE), QuadConstant(0),
    D3DSIO_ADD, ShaderDestination(D3DSPR_TEMP, 0, WriteXY),
    ShaderSource(D3DSPR_TEMP, 0, D3DVS_NOSWIZZLE),
    ShaderSource(D3DSPR_TEMP, 0, SwizzleZWZW),
    D3DSIO_MAD, ShaderDestination(D3DSPR_RASTOUT, D3DSRO_POSITION, WriteXY),
    ShaderSource(D3DSPR_TEMP, 0, D3DVS_NOSWIZZLE), ShaderSource(D3DSPR_CONST, 0, D3DVS_NOSWIZZLE),
    ShaderSource(D3DSPR_CONST, 0, SwizzleZWZW),
    D3DSIO_MOV, ShaderDestination(D3DSPR_RASTOUT, D3DSRO_POSITION, WriteZW), Fixed(SwizzleXYXY),
    D3DSIO_MUL, ShaderDestination(D3DSPR_TEMP, 1, D3DSP_WRITEMASK_ALL),
    ShaderSource(D3DSPR_INPUT, 0, D3DVS_NOSWIZZLE), QuadConstant(1),
    D3DSIO_ADD, ShaderDestination(D3DSPR_TEXCRDOUT, 0, WriteXY),
    ShaderSource(D3DSPR_TEMP, 1, D3DVS_NOSWIZZLE),
    ShaderSource(D3DSPR_TEMP, 1, SwizzleZWZW),
    D3DSIO_MOV, ShaderDestination(D3DSPR_TEXCRDOUT, 0, WriteZW), Fixed(D3DVS_NOSWIZZLE),
    D3DSIO_MOV, ShaderDestination(D3DSPR_ATTROUT, 0, D3DSP_WRITEMASK_ALL), QuadConstant(2),
    D3DSIO_MOV, ShaderDestination(D3DSPR_ATTROUT, 1, D3DSP_WRITEMASK_ALL), Fixed(SwizzleZZZZ),
    D3DSIO_END,
};

constexpr DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT4),  // the edges a corner takes
    D3DVSD_REG(1, D3DVSDT_FLOAT1),  // its quad's first constant
    D3DVSD_END(),
};

// Quads one draw holds: the device's constants after the frame's first two,
// three a quad; 96 where it does not tell (as many as version 1.1 promises).
UINT QuadsADraw(IDirect3DDevice8* device) {
  D3DCAPS8 caps = {};
  DWORD constants = 96;
  if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxVertexShaderConst >= 96)
    constants = caps.MaxVertexShaderConst;
  const UINT quads = (constants - QuadConstantRegister) / ConstantsAQuad;
  return quads < MostConstantQuadsADraw ? quads : MostConstantQuadsADraw;
}

// Whether the device was made to process vertices in software: there Wine's
// Direct3D makes every DrawPrimitiveUP wait for its command thread. With
// hardware processing a draw from memory waits for nothing and costs less
// than one from constants, on Wine's Direct3D and on DXVK's alike.
bool ProcessesVerticesInSoftware(IDirect3DDevice8* device) {
  D3DDEVICE_CREATION_PARAMETERS made = {};
  return SUCCEEDED(device->GetCreationParameters(&made)) &&
         (made.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
}

bool FillCorners(IDirect3DVertexBuffer8* buffer, UINT quads) {
  BYTE* data = nullptr;
  if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) return false;
  for (UINT q = 0; q < quads; ++q) {
    // The six corners of its two triangles, as a glyph drawn on its own has them.
    for (UINT i = 0; i < QuadVertices; ++i) {
      const UINT c = QuadTriangleCorners[i];
      const float r = CornerIsRight(c) ? 1.0f : 0.0f, b = CornerIsBottom(c) ? 1.0f : 0.0f;
      const ConstantCorner corner = {{1.0f - r, 1.0f - b, r, b},
                                     static_cast<float>(q * ConstantsAQuad)};
      std::memcpy(data, &corner, sizeof corner);
      data += sizeof corner;
    }
  }
  buffer->Unlock();
  return true;
}
}  // namespace

ShaderConstant FixedConstant() { return {{ScreenTextDepth, 1.0f, 0.0f, 1.0f}}; }

void WriteQuadConstants(ShaderConstant* out, const GlyphCoords& g, const QuadCorners& q) {
  constexpr float kChannel = 1.0f / 255.0f;
  const D3DCOLOR c = q.colour;
  out[0] = {{q.left, q.top, q.right, q.bottom}};
  out[1] = {{g.left, g.top, g.right, g.bottom}};
  out[2] = {{static_cast<float>((c >> 16) & 0xFF) * kChannel,
             static_cast<float>((c >> 8) & 0xFF) * kChannel,
             static_cast<float>(c & 0xFF) * kChannel, static_cast<float>(c >> 24) * kChannel}};
}

HRESULT MakeConstantTextShader(TextFont& font) {
  // Without them the overlay frame draws from memory what changed.
  IDirect3DDevice8* device = font.device;
  // Such a device runs shaders of version 1.1 in software, whatever its hardware.
  if (!ProcessesVerticesInSoftware(device)) return S_OK;
  const UINT quads = QuadsADraw(device);
  IDirect3DVertexBuffer8* corners = nullptr;
  if (FAILED(device->CreateVertexBuffer(quads * QuadVertices * sizeof(ConstantCorner),
                                        D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &corners)))
    return S_OK;
  DWORD shader = 0;
  if (!FillCorners(corners, quads) ||
      FAILED(device->CreateVertexShader(kDeclaration, kFunction, &shader, 0))) {
    corners->Release();
    return S_OK;
  }
  font.constantCornerBuffer = corners;
  font.constantTextShader = shader;
  font.constantQuadsADraw = quads;
  return S_OK;
}
