// The host's vertex format, pixel shader, stream, indices and block, and
// what the frame has set of them: see frame_host_values.h.
#include "text/frame_host_values.h"

#include <cstring>

#include "text/constant_text_shader.h"
#include "text/frame_block_states.h"
#include "text/held_reference.h"
#include "text/moving_shaders.h"

namespace {
struct TrackedVertexFormat {
  DWORD host = 0;
  DWORD held = 0;  // what the device holds, as far as the frame has set it
};

struct TrackedPixelShader {
  DWORD host = 0;
  bool cleared = false;  // the device holds no pixel shader
};

struct TrackedStream {
  HeldReference<IDirect3DVertexBuffer8> host;  // counted until put back
  UINT hostStride = 0;
  // What the device holds as far as the frame has set it: the host's, one of
  // the frame's buffers, or (null) nothing.
  IDirect3DVertexBuffer8* held = nullptr;
  UINT heldStride = 0;
  bool changed = false;  // set, or cleared by a draw from memory
};

struct TrackedIndices {
  HeldReference<IDirect3DIndexBuffer8> host;  // counted until put back
  UINT hostBase = 0;
  // What the device holds as far as the frame has set it, once `known`: the
  // host's, the frame's quad indices, or (null) nothing.
  bool known = false;
  IDirect3DIndexBuffer8* held = nullptr;
  UINT heldBase = 0;
  bool changed = false;  // set, or cleared by a draw from memory
};

struct TrackedMoveConstant {
  float host[4] = {};
  float held[4] = {};
  bool read = false;     // `host` holds the host's value, and `held` what the device holds
  bool changed = false;  // set by the frame
};

// The constants a draw from constants sets, from FixedConstantRegister on:
// the host's values of the first `read` of them, read as far as a draw
// needed them, and how many of them the frame has set.
inline constexpr DWORD kTrackedConstants = 1 + MostConstantQuadsADraw * ConstantsAQuad;
static_assert(QuadConstantRegister == FixedConstantRegister + 1);
struct TrackedConstants {
  ShaderConstant host[kTrackedConstants];
  DWORD read = 0;
  DWORD set = 0;
};

struct TrackedBlock {
  // Holds the host's values of what the frame changes; 0 when they were read
  // instead, to be put back one by one.
  DWORD captured = 0;
  DWORD applied = 0;  // the recorded block the device holds; 0 before the first
};

TrackedVertexFormat vertexFormat;
TrackedPixelShader pixelShader;
TrackedStream stream;
TrackedIndices indices;
TrackedMoveConstant moveConstant;
TrackedConstants constants;
TrackedBlock block;

// The host's values of the first `count` tracked constants, read where they
// were not yet.
bool ReadHostConstants(IDirect3DDevice8* device, DWORD count) {
  if (count <= constants.read) return true;
  if (FAILED(device->GetVertexShaderConstant(FixedConstantRegister + constants.read,
                                             constants.host[constants.read].c,
                                             count - constants.read)))
    return false;
  constants.read = count;
  return true;
}
}  // namespace

void StartHostValues() {
  vertexFormat = TrackedVertexFormat{};
  pixelShader = TrackedPixelShader{};
  stream.host.LetGo();
  stream.hostStride = stream.heldStride = 0;
  stream.held = nullptr;
  stream.changed = false;
  indices.host.LetGo();
  indices.hostBase = indices.heldBase = 0;
  indices.known = indices.changed = false;
  indices.held = nullptr;
  moveConstant = TrackedMoveConstant{};
  constants.read = constants.set = 0;
  block = TrackedBlock{};
}

bool ReadHostValues(IDirect3DDevice8* device) {
  if (!ReadHostStates(device)) return false;
  if (FAILED(device->GetVertexShader(&vertexFormat.host)) ||
      FAILED(device->GetPixelShader(&pixelShader.host)) ||
      FAILED(device->GetStreamSource(0, stream.host.Receive(), &stream.hostStride)) ||
      FAILED(device->GetIndices(indices.host.Receive(), &indices.hostBase))) {
    stream.host.LetGo();
    indices.host.LetGo();
    PutBackHostStates(device);  // nothing set yet: only lets go of what it read
    return false;
  }
  vertexFormat.held = vertexFormat.host;
  pixelShader.cleared = pixelShader.host == 0;
  // Held until put back: no other buffer can come at its address meanwhile.
  stream.held = stream.host.get();
  stream.heldStride = stream.hostStride;
  indices.known = true;
  indices.held = indices.host.get();
  indices.heldBase = indices.hostBase;
  return true;
}

void HoldCapturedHostValues(DWORD captured) { block.captured = captured; }

void PutBackHostValues(IDirect3DDevice8* device) {
  if (block.captured != 0) {
    // Nothing is put back that the frame never changed: it changes nothing
    // before its first block. Should putting it back be refused, nothing else
    // could give the host its state: there is no second saved copy.
    if (block.applied != 0) device->ApplyStateBlock(block.captured);
    return;
  }
  PutBackHostStates(device);
  if (vertexFormat.held != vertexFormat.host) device->SetVertexShader(vertexFormat.host);
  if (pixelShader.cleared && pixelShader.host != 0) device->SetPixelShader(pixelShader.host);
  if (stream.changed) device->SetStreamSource(0, stream.host.get(), stream.hostStride);
  stream.host.LetGo();
  if (indices.changed) device->SetIndices(indices.host.get(), indices.hostBase);
  indices.host.LetGo();
  if (moveConstant.changed)
    device->SetVertexShaderConstant(MoveConstantRegister, moveConstant.host, MoveConstantCount);
  if (constants.set != 0)
    device->SetVertexShaderConstant(FixedConstantRegister, constants.host[0].c, constants.set);
}

bool UseBlock(IDirect3DDevice8* device, DWORD recorded) {
  if (recorded == block.applied) return true;
  if (!UseFrameBlock(device, recorded, block.applied == 0)) return false;
  block.applied = recorded;
  return true;
}

void UseNoPixelShader(IDirect3DDevice8* device) {
  if (pixelShader.cleared) return;
  device->SetPixelShader(0);
  pixelShader.cleared = true;
}

void UseVertexFormat(IDirect3DDevice8* device, DWORD fvf) {
  if (fvf == vertexFormat.held) return;
  device->SetVertexShader(fvf);
  vertexFormat.held = fvf;
}

void UseStream(IDirect3DDevice8* device, IDirect3DVertexBuffer8* buffer, UINT stride) {
  if (buffer == stream.held && stride == stream.heldStride) return;
  device->SetStreamSource(0, buffer, stride);
  stream.held = buffer;
  stream.heldStride = stride;
  stream.changed = true;
}

bool UseMoveConstant(IDirect3DDevice8* device, const float (&constant)[4]) {
  if (!moveConstant.read) {
    if (FAILED(device->GetVertexShaderConstant(MoveConstantRegister, moveConstant.host,
                                               MoveConstantCount)))
      return false;
    std::memcpy(moveConstant.held, moveConstant.host, sizeof moveConstant.held);
    moveConstant.read = true;
  }
  if (std::memcmp(moveConstant.held, constant, sizeof constant) == 0) return true;
  device->SetVertexShaderConstant(MoveConstantRegister, constant, MoveConstantCount);
  std::memcpy(moveConstant.held, constant, sizeof constant);
  moveConstant.changed = true;
  return true;
}

bool UseIndices(IDirect3DDevice8* device, IDirect3DIndexBuffer8* buffer, UINT base) {
  if (!buffer) return false;
  if (indices.known && buffer == indices.held && base == indices.heldBase) return true;
  device->SetIndices(buffer, base);
  indices.known = true;
  indices.held = buffer;
  indices.heldBase = base;
  indices.changed = true;
  return true;
}

void StreamAndIndicesClearedByDraw() {
  stream.held = nullptr;
  stream.heldStride = 0;
  stream.changed = true;
  indices.known = true;
  indices.held = nullptr;
  indices.heldBase = 0;
  indices.changed = true;
}

bool UseTextConstants(IDirect3DDevice8* device, DWORD first, const ShaderConstant* values,
                      DWORD count) {
  const DWORD from = first - FixedConstantRegister;
  if (first < FixedConstantRegister || count > kTrackedConstants - from ||
      !ReadHostConstants(device, from + count))
    return false;
  device->SetVertexShaderConstant(first, values, count);
  if (from + count > constants.set) constants.set = from + count;
  return true;
}
