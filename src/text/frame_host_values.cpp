// The host's vertex format, pixel shader, stream, indices and block, and
// what the frame has set of them: see frame_host_values.h.
#include "text/frame_host_values.h"

#include "text/frame_block_states.h"
#include "text/held_reference.h"

namespace {
struct HostValues {
  HeldReference<IDirect3DVertexBuffer8> stream;  // counted until put back
  UINT stride = 0;
  HeldReference<IDirect3DIndexBuffer8> indices;  // counted until put back
  UINT base = 0;
  HeldReference<IDirect3DBaseTexture8> texture;  // read only where the states were captured
  DWORD vertexFormat = 0;
  DWORD pixelShader = 0;
  DWORD captured = 0;  // the block the states were captured into; 0: read instead
};

// What the device holds as far as the frame has set it; `known` false for
// what the frame has neither read nor set.
struct HeldValues {
  bool formatKnown = false;
  DWORD vertexFormat = 0;
  bool pixelShaderCleared = false;
  IDirect3DVertexBuffer8* stream = nullptr;
  UINT stride = 0;
  IDirect3DIndexBuffer8* indices = nullptr;
  UINT base = 0;
  bool streamChanged = false, indicesChanged = false;
  DWORD block = 0;  // the recorded block the device holds; 0 before the first
};

HostValues host;
HeldValues held;

void LetGoOfHost() {
  host.stream.LetGo();
  host.indices.LetGo();
  host.texture.LetGo();
}
}  // namespace

bool ReadHostObjects(IDirect3DDevice8* device) {
  held = HeldValues{};
  host.captured = 0;
  if (FAILED(device->GetStreamSource(0, host.stream.Receive(), &host.stride)) ||
      FAILED(device->GetIndices(host.indices.Receive(), &host.base))) {
    LetGoOfHost();
    return false;
  }
  // Held until put back: no other buffer can come at their addresses meanwhile.
  held.stream = host.stream.get();
  held.stride = host.stride;
  held.indices = host.indices.get();
  held.base = host.base;
  return true;
}

bool ReadHostValues(IDirect3DDevice8* device) {
  if (!ReadHostStates(device)) return false;
  if (FAILED(device->GetVertexShader(&host.vertexFormat)) ||
      FAILED(device->GetPixelShader(&host.pixelShader))) {
    PutBackHostStates(device);  // nothing set yet: only lets go of what it read
    return false;
  }
  held.formatKnown = true;
  held.vertexFormat = host.vertexFormat;
  held.pixelShaderCleared = host.pixelShader == 0;
  return true;
}

bool CaptureHostValues(IDirect3DDevice8* device, DWORD block) {
  // A refused capture leaves in the block the values it was recorded with, or
  // an earlier frame's: putting those back would not give the host its own.
  if (block == 0 || FAILED(device->CaptureStateBlock(block)) ||
      FAILED(device->GetTexture(0, host.texture.Receive()))) {
    LetGoOfHost();
    return false;
  }
  host.captured = block;
  return true;
}

void PutBackHostValues(IDirect3DDevice8* device) {
  if (host.captured != 0) {
    // Nothing of the block's was changed before the frame's first block.
    if (held.block != 0) {
      device->ApplyStateBlock(host.captured);
      device->SetTexture(0, host.texture.get());
    }
  } else {
    PutBackHostStates(device);
    if (held.vertexFormat != host.vertexFormat) device->SetVertexShader(host.vertexFormat);
    if (held.pixelShaderCleared && host.pixelShader != 0) device->SetPixelShader(host.pixelShader);
  }
  if (held.streamChanged) device->SetStreamSource(0, host.stream.get(), host.stride);
  if (held.indicesChanged) device->SetIndices(host.indices.get(), host.base);
  LetGoOfHost();
  host.captured = 0;
  held = HeldValues{};
}

bool UseBlock(IDirect3DDevice8* device, DWORD recorded) {
  if (recorded == held.block) return true;
  if (!UseFrameBlock(device, recorded, held.block == 0)) return false;
  held.block = recorded;
  return true;
}

void UseNoPixelShader(IDirect3DDevice8* device) {
  if (held.pixelShaderCleared) return;
  device->SetPixelShader(0);
  held.pixelShaderCleared = true;
}

void UseVertexFormat(IDirect3DDevice8* device, DWORD fvf) {
  if (held.formatKnown && fvf == held.vertexFormat) return;
  device->SetVertexShader(fvf);
  held.formatKnown = true;
  held.vertexFormat = fvf;
}

void UseStream(IDirect3DDevice8* device, IDirect3DVertexBuffer8* buffer, UINT stride) {
  if (buffer == held.stream && stride == held.stride) return;
  device->SetStreamSource(0, buffer, stride);
  held.stream = buffer;
  held.stride = stride;
  held.streamChanged = true;
}

void UseIndices(IDirect3DDevice8* device, IDirect3DIndexBuffer8* buffer, UINT base) {
  if (buffer == held.indices && base == held.base) return;
  device->SetIndices(buffer, base);
  held.indices = buffer;
  held.base = base;
  held.indicesChanged = true;
}
