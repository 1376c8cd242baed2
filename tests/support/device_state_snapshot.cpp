#include "device_state_snapshot.h"

#include <cstring>
#include <iterator>
#include <sstream>

namespace {
struct Named {
  DWORD value;
  const char* name;
};
#define KEZ_NAMED(x) {x, #x}

const Named kRenderStates[] = {
    KEZ_NAMED(D3DRS_ZENABLE), KEZ_NAMED(D3DRS_FILLMODE), KEZ_NAMED(D3DRS_SHADEMODE),
    KEZ_NAMED(D3DRS_LINEPATTERN), KEZ_NAMED(D3DRS_ZWRITEENABLE), KEZ_NAMED(D3DRS_ALPHATESTENABLE),
    KEZ_NAMED(D3DRS_LASTPIXEL), KEZ_NAMED(D3DRS_SRCBLEND), KEZ_NAMED(D3DRS_DESTBLEND),
    KEZ_NAMED(D3DRS_CULLMODE), KEZ_NAMED(D3DRS_ZFUNC), KEZ_NAMED(D3DRS_ALPHAREF),
    KEZ_NAMED(D3DRS_ALPHAFUNC), KEZ_NAMED(D3DRS_DITHERENABLE), KEZ_NAMED(D3DRS_ALPHABLENDENABLE),
    KEZ_NAMED(D3DRS_FOGENABLE), KEZ_NAMED(D3DRS_SPECULARENABLE), KEZ_NAMED(D3DRS_ZVISIBLE),
    KEZ_NAMED(D3DRS_FOGCOLOR), KEZ_NAMED(D3DRS_FOGTABLEMODE), KEZ_NAMED(D3DRS_FOGSTART),
    KEZ_NAMED(D3DRS_FOGEND), KEZ_NAMED(D3DRS_FOGDENSITY), KEZ_NAMED(D3DRS_EDGEANTIALIAS),
    KEZ_NAMED(D3DRS_ZBIAS), KEZ_NAMED(D3DRS_RANGEFOGENABLE), KEZ_NAMED(D3DRS_STENCILENABLE),
    KEZ_NAMED(D3DRS_STENCILFAIL), KEZ_NAMED(D3DRS_STENCILZFAIL), KEZ_NAMED(D3DRS_STENCILPASS),
    KEZ_NAMED(D3DRS_STENCILFUNC), KEZ_NAMED(D3DRS_STENCILREF), KEZ_NAMED(D3DRS_STENCILMASK),
    KEZ_NAMED(D3DRS_STENCILWRITEMASK), KEZ_NAMED(D3DRS_TEXTUREFACTOR), KEZ_NAMED(D3DRS_WRAP0),
    KEZ_NAMED(D3DRS_WRAP1), KEZ_NAMED(D3DRS_WRAP2), KEZ_NAMED(D3DRS_WRAP3),
    KEZ_NAMED(D3DRS_WRAP4), KEZ_NAMED(D3DRS_WRAP5), KEZ_NAMED(D3DRS_WRAP6),
    KEZ_NAMED(D3DRS_WRAP7), KEZ_NAMED(D3DRS_CLIPPING), KEZ_NAMED(D3DRS_LIGHTING),
    KEZ_NAMED(D3DRS_AMBIENT), KEZ_NAMED(D3DRS_FOGVERTEXMODE), KEZ_NAMED(D3DRS_COLORVERTEX),
    KEZ_NAMED(D3DRS_LOCALVIEWER), KEZ_NAMED(D3DRS_NORMALIZENORMALS),
    KEZ_NAMED(D3DRS_DIFFUSEMATERIALSOURCE), KEZ_NAMED(D3DRS_SPECULARMATERIALSOURCE),
    KEZ_NAMED(D3DRS_AMBIENTMATERIALSOURCE), KEZ_NAMED(D3DRS_EMISSIVEMATERIALSOURCE),
    KEZ_NAMED(D3DRS_VERTEXBLEND), KEZ_NAMED(D3DRS_CLIPPLANEENABLE),
    KEZ_NAMED(D3DRS_SOFTWAREVERTEXPROCESSING), KEZ_NAMED(D3DRS_POINTSIZE),
    KEZ_NAMED(D3DRS_POINTSIZE_MIN), KEZ_NAMED(D3DRS_POINTSPRITEENABLE),
    KEZ_NAMED(D3DRS_POINTSCALEENABLE), KEZ_NAMED(D3DRS_POINTSCALE_A),
    KEZ_NAMED(D3DRS_POINTSCALE_B), KEZ_NAMED(D3DRS_POINTSCALE_C),
    KEZ_NAMED(D3DRS_MULTISAMPLEANTIALIAS), KEZ_NAMED(D3DRS_MULTISAMPLEMASK),
    KEZ_NAMED(D3DRS_PATCHEDGESTYLE), KEZ_NAMED(D3DRS_PATCHSEGMENTS),
    KEZ_NAMED(D3DRS_DEBUGMONITORTOKEN), KEZ_NAMED(D3DRS_POINTSIZE_MAX),
    KEZ_NAMED(D3DRS_INDEXEDVERTEXBLENDENABLE), KEZ_NAMED(D3DRS_COLORWRITEENABLE),
    KEZ_NAMED(D3DRS_TWEENFACTOR), KEZ_NAMED(D3DRS_BLENDOP), KEZ_NAMED(D3DRS_POSITIONORDER),
    KEZ_NAMED(D3DRS_NORMALORDER),
};
static_assert(std::size(kRenderStates) == DeviceStateSnapshot::kRenderStates);

const Named kStageStates[] = {
    KEZ_NAMED(D3DTSS_COLOROP), KEZ_NAMED(D3DTSS_COLORARG1), KEZ_NAMED(D3DTSS_COLORARG2),
    KEZ_NAMED(D3DTSS_ALPHAOP), KEZ_NAMED(D3DTSS_ALPHAARG1), KEZ_NAMED(D3DTSS_ALPHAARG2),
    KEZ_NAMED(D3DTSS_BUMPENVMAT00), KEZ_NAMED(D3DTSS_BUMPENVMAT01), KEZ_NAMED(D3DTSS_BUMPENVMAT10),
    KEZ_NAMED(D3DTSS_BUMPENVMAT11), KEZ_NAMED(D3DTSS_TEXCOORDINDEX), KEZ_NAMED(D3DTSS_ADDRESSU),
    KEZ_NAMED(D3DTSS_ADDRESSV), KEZ_NAMED(D3DTSS_BORDERCOLOR), KEZ_NAMED(D3DTSS_MAGFILTER),
    KEZ_NAMED(D3DTSS_MINFILTER), KEZ_NAMED(D3DTSS_MIPFILTER), KEZ_NAMED(D3DTSS_MIPMAPLODBIAS),
    KEZ_NAMED(D3DTSS_MAXMIPLEVEL), KEZ_NAMED(D3DTSS_MAXANISOTROPY),
    KEZ_NAMED(D3DTSS_BUMPENVLSCALE), KEZ_NAMED(D3DTSS_BUMPENVLOFFSET),
    KEZ_NAMED(D3DTSS_TEXTURETRANSFORMFLAGS), KEZ_NAMED(D3DTSS_ADDRESSW),
    KEZ_NAMED(D3DTSS_COLORARG0), KEZ_NAMED(D3DTSS_ALPHAARG0), KEZ_NAMED(D3DTSS_RESULTARG),
};
static_assert(std::size(kStageStates) == DeviceStateSnapshot::kStageStates);

const Named kTransforms[] = {
    KEZ_NAMED(D3DTS_WORLD), KEZ_NAMED(D3DTS_VIEW), KEZ_NAMED(D3DTS_PROJECTION),
    KEZ_NAMED(D3DTS_TEXTURE0), KEZ_NAMED(D3DTS_TEXTURE1),
};
static_assert(std::size(kTransforms) == DeviceStateSnapshot::kTransforms);
#undef KEZ_NAMED

template <typename T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

std::string Hex(DWORD v) {
  std::ostringstream out;
  out << "0x" << std::hex << v;
  return out.str();
}

template <typename T>
std::string Floats(const T& value) {
  static_assert(sizeof(T) % sizeof(float) == 0);
  float f[sizeof(T) / sizeof(float)];
  std::memcpy(f, &value, sizeof f);
  std::ostringstream out;
  for (size_t i = 0; i < std::size(f); ++i) out << (i ? " " : "") << f[i];
  return out.str();
}

std::string Pointer(const void* p) {
  std::ostringstream out;
  out << p;
  return out.str();
}

std::string Changed(const std::string& what, const std::string& before, const std::string& after) {
  return what + ": " + before + " before, " + after + " after";
}
}  // namespace

DeviceStateSnapshot TakeDeviceState(IDirect3DDevice8* device) {
  DeviceStateSnapshot s;
  std::memset(&s, 0, sizeof s);
  for (int i = 0; i < DeviceStateSnapshot::kRenderStates; ++i)
    device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(kRenderStates[i].value), &s.render[i]);
  for (int stage = 0; stage < DeviceStateSnapshot::kStages; ++stage) {
    for (int i = 0; i < DeviceStateSnapshot::kStageStates; ++i)
      device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(kStageStates[i].value),
                                   &s.stage[stage][i]);
    IDirect3DBaseTexture8* texture = nullptr;
    device->GetTexture(stage, &texture);
    s.textures[stage] = texture;
    if (texture) texture->Release();
  }
  for (int i = 0; i < DeviceStateSnapshot::kTransforms; ++i)
    device->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(kTransforms[i].value), &s.transforms[i]);
  device->GetViewport(&s.viewport);
  device->GetMaterial(&s.material);
  for (DWORD i = 0; i < DeviceStateSnapshot::kLights; ++i) {
    DeviceStateSnapshot::Light& light = s.lights[i];
    light.set = SUCCEEDED(device->GetLight(i, &light.values));
    if (!light.set) std::memset(&light.values, 0, sizeof light.values);
    if (FAILED(device->GetLightEnable(i, &light.on))) light.on = FALSE;
  }
  for (DWORD i = 0; i < DeviceStateSnapshot::kClipPlanes; ++i) {
    if (FAILED(device->GetClipPlane(i, s.clipPlanes[i])))
      std::memset(s.clipPlanes[i], 0, sizeof s.clipPlanes[i]);
  }
  IDirect3DVertexBuffer8* stream = nullptr;
  device->GetStreamSource(0, &stream, &s.stride);
  s.stream = stream;
  if (stream) stream->Release();
  IDirect3DIndexBuffer8* indices = nullptr;
  device->GetIndices(&indices, &s.baseVertex);
  s.indices = indices;
  if (indices) indices->Release();
  device->GetVertexShader(&s.vertexShader);
  std::memset(s.vertexConstants, 0, sizeof s.vertexConstants);
  D3DCAPS8 caps = {};
  DWORD constants = 96;  // as many as every device running vertex shaders holds
  if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxVertexShaderConst > constants)
    constants = caps.MaxVertexShaderConst;
  if (constants > DeviceStateSnapshot::kVertexConstants)
    constants = DeviceStateSnapshot::kVertexConstants;
  if (FAILED(device->GetVertexShaderConstant(0, s.vertexConstants, constants)))
    std::memset(s.vertexConstants, 0, sizeof s.vertexConstants);
  device->GetPixelShader(&s.pixelShader);
  return s;
}

std::string FirstDifference(const DeviceStateSnapshot& before, const DeviceStateSnapshot& after) {
  for (int i = 0; i < DeviceStateSnapshot::kRenderStates; ++i) {
    if (before.render[i] != after.render[i])
      return Changed(kRenderStates[i].name, Hex(before.render[i]), Hex(after.render[i]));
  }
  for (int stage = 0; stage < DeviceStateSnapshot::kStages; ++stage) {
    for (int i = 0; i < DeviceStateSnapshot::kStageStates; ++i) {
      if (before.stage[stage][i] != after.stage[stage][i])
        return Changed("stage " + std::to_string(stage) + " " + kStageStates[i].name,
                       Hex(before.stage[stage][i]), Hex(after.stage[stage][i]));
    }
    if (before.textures[stage] != after.textures[stage])
      return Changed("texture of stage " + std::to_string(stage), Pointer(before.textures[stage]),
                     Pointer(after.textures[stage]));
  }
  for (int i = 0; i < DeviceStateSnapshot::kTransforms; ++i) {
    if (!Same(before.transforms[i], after.transforms[i]))
      return Changed(kTransforms[i].name, Floats(before.transforms[i]), Floats(after.transforms[i]));
  }
  const D3DVIEWPORT8& v0 = before.viewport;
  const D3DVIEWPORT8& v1 = after.viewport;
  if (!Same(v0, v1)) {
    auto text = [](const D3DVIEWPORT8& v) {
      std::ostringstream out;
      out << v.X << "," << v.Y << " " << v.Width << "x" << v.Height << " z " << v.MinZ << ".."
          << v.MaxZ;
      return out.str();
    };
    return Changed("viewport", text(v0), text(v1));
  }
  if (!Same(before.material, after.material))
    return Changed("material", Floats(before.material), Floats(after.material));
  for (int i = 0; i < DeviceStateSnapshot::kLights; ++i) {
    const DeviceStateSnapshot::Light& l0 = before.lights[i];
    const DeviceStateSnapshot::Light& l1 = after.lights[i];
    const std::string light = "light " + std::to_string(i);
    if (l0.set != l1.set)
      return Changed(light, l0.set ? "set" : "never set", l1.set ? "set" : "never set");
    if (l0.on != l1.on) return Changed(light, l0.on ? "on" : "off", l1.on ? "on" : "off");
    if (!Same(l0.values, l1.values))
      return Changed(light + " values", Floats(l0.values), Floats(l1.values));
  }
  for (int i = 0; i < DeviceStateSnapshot::kClipPlanes; ++i) {
    if (!Same(before.clipPlanes[i], after.clipPlanes[i]))
      return Changed("clip plane " + std::to_string(i), Floats(before.clipPlanes[i]),
                     Floats(after.clipPlanes[i]));
  }
  // With no buffer bound the stride means nothing, and drivers differ in what
  // they report for it: DXVK keeps the last one set, Wine answers 0.
  const bool strideMatters = before.stream != nullptr || after.stream != nullptr;
  if (before.stream != after.stream || (strideMatters && before.stride != after.stride))
    return Changed("stream 0", Pointer(before.stream) + " stride " + std::to_string(before.stride),
                   Pointer(after.stream) + " stride " + std::to_string(after.stride));
  if (before.indices != after.indices || before.baseVertex != after.baseVertex)
    return Changed("indices",
                   Pointer(before.indices) + " from vertex " + std::to_string(before.baseVertex),
                   Pointer(after.indices) + " from vertex " + std::to_string(after.baseVertex));
  if (before.vertexShader != after.vertexShader)
    return Changed("vertex shader", Hex(before.vertexShader), Hex(after.vertexShader));
  for (int i = 0; i < DeviceStateSnapshot::kVertexConstants; ++i) {
    if (!Same(before.vertexConstants[i], after.vertexConstants[i]))
      return Changed("vertex shader constant " + std::to_string(i),
                     Floats(before.vertexConstants[i]), Floats(after.vertexConstants[i]));
  }
  if (before.pixelShader != after.pixelShader)
    return Changed("pixel shader", Hex(before.pixelShader), Hex(after.pixelShader));
  return "";
}
