// The host's vertex format, pixel shader, stream and block, and what the
// frame has set of them: see frame_host_values.h.
#include "text/frame_host_values.h"

#include <cstring>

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
  UINT heldStride = 0;  // of the ring, as the frame set it; 0 when it is not set
  bool changed = false;  // set, or cleared by a draw from memory
};

struct TrackedMoveConstant {
  float host[4] = {};
  float held[4] = {};
  bool read = false;     // `host` holds the host's value, and `held` what the device holds
  bool changed = false;  // set by the frame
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
TrackedMoveConstant moveConstant;
TrackedBlock block;
}  // namespace

void StartHostValues() {
  vertexFormat = TrackedVertexFormat{};
  pixelShader = TrackedPixelShader{};
  stream.host.LetGo();
  stream.hostStride = stream.heldStride = 0;
  stream.changed = false;
  moveConstant = TrackedMoveConstant{};
  block = TrackedBlock{};
}

bool ReadHostValues(IDirect3DDevice8* device, IDirect3DVertexBuffer8* ring) {
  if (!ReadHostStates(device)) return false;
  if (FAILED(device->GetVertexShader(&vertexFormat.host)) ||
      FAILED(device->GetPixelShader(&pixelShader.host)) ||
      FAILED(device->GetStreamSource(0, stream.host.Receive(), &stream.hostStride))) {
    stream.host.LetGo();
    PutBackHostStates(device);  // nothing set yet: only lets go of what it read
    return false;
  }
  vertexFormat.held = vertexFormat.host;
  pixelShader.cleared = pixelShader.host == 0;
  if (stream.host.get() && stream.host.get() == ring) stream.heldStride = stream.hostStride;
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
  if (moveConstant.changed)
    device->SetVertexShaderConstant(MoveConstantRegister, moveConstant.host, MoveConstantCount);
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

void UseRingStream(IDirect3DDevice8* device, IDirect3DVertexBuffer8* ring, UINT stride) {
  if (stride == stream.heldStride) return;
  device->SetStreamSource(0, ring, stride);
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

void StreamClearedByDraw() {
  stream.heldStride = 0;
  stream.changed = true;
}
