// The overlay's frame: one bracket, state set only where it changes, glyph
// runs joined into one draw, and a ring vertex buffer whose unchanged batches
// are drawn again without a lock. See text_frame.h.
#include "text/text_frame.h"

#include <cstring>

#include "text/text_device.h"
#include "text/text_font.h"

namespace {
constexpr UINT kRunBytes = 64 * 1024;   // the vertices of one draw, at most
constexpr int kRememberedBatches = 512;  // batches a frame can draw from where they lie

struct FrameState {
  TextFont* font = nullptr;  // the font that opened the frame; null while none is open
  IDirect3DDevice8* device = nullptr;
  // What the device holds, as far as the frame has set it; 0 where it has not.
  DWORD appliedBlock = 0;
  DWORD cullMode = 0;
  bool linear = false;
  DWORD fvf = 0;
  UINT stride = 0;
  bool pixelShaderSet = false;
  // The pending run: vertices in `run`, drawn as `key` says.
  FrameDrawKey key = {};
  UINT count = 0;
  int batchIndex = 0;  // batches drawn so far in this frame
};
FrameState frame;

// Where the frame's vertices go, and a copy of what the ring holds: the
// buffer is write-only. A wrap discards the buffer's storage, and with it
// every batch placed before it; `generation` tells them apart.
struct RingState {
  IDirect3DVertexBuffer8* buffer = nullptr;
  UINT cursor = 0;      // bytes in use since the last wrap
  UINT generation = 1;  // 0 marks a batch never placed
};
RingState ring;
alignas(16) BYTE ringCopy[TextFrameRingBytes];
alignas(16) BYTE run[kRunBytes];

// Where batch k of the last frame that drew one was placed.
struct PlacedBatch {
  UINT generation, offset, bytes, stride;
};
PlacedBatch placed[kRememberedBatches];

// The pending run's vertices in the ring: where the same batch of an earlier
// frame left equal bytes, or else written at the ring's end. False when the
// ring could not be locked.
bool Place(UINT bytes, UINT stride, UINT* offset) {
  PlacedBatch* earlier = frame.batchIndex < kRememberedBatches ? &placed[frame.batchIndex] : nullptr;
  ++frame.batchIndex;
  if (earlier && earlier->generation == ring.generation && earlier->bytes == bytes &&
      earlier->stride == stride && std::memcmp(ringCopy + earlier->offset, run, bytes) == 0) {
    *offset = earlier->offset;
    return true;
  }
  // DrawPrimitive counts its start in whole vertices of the stream's stride.
  UINT start = (ring.cursor + stride - 1) / stride * stride;
  DWORD lockFlags = D3DLOCK_NOOVERWRITE;
  if (start + bytes > TextFrameRingBytes) {
    start = 0;
    lockFlags = D3DLOCK_DISCARD;
    ++ring.generation;
  }
  BYTE* data = nullptr;
  if (FAILED(ring.buffer->Lock(start, bytes, &data, lockFlags))) return false;
  if (data) std::memcpy(data, run, bytes);
  ring.buffer->Unlock();
  if (!data) return false;
  std::memcpy(ringCopy + start, run, bytes);
  ring.cursor = start + bytes;
  if (earlier) *earlier = {ring.generation, start, bytes, stride};
  *offset = start;
  return true;
}

// Sets what the key asks for and the device does not hold yet.
void SetDrawState(const FrameDrawKey& key) {
  IDirect3DDevice8* device = frame.device;
  if (!frame.pixelShaderSet) {
    device->SetPixelShader(0);
    frame.pixelShaderSet = true;
  }
  if (key.block != frame.appliedBlock) {
    device->ApplyStateBlock(key.block);
    frame.appliedBlock = key.block;
    frame.cullMode = key.block == frame.font->panelStateBlock ? PanelBlockCullMode
                                                               : TextBlockCullMode;
    frame.linear = false;  // both blocks filter by points
  }
  if (key.cullMode != frame.cullMode) {
    device->SetRenderState(D3DRS_CULLMODE, key.cullMode);
    frame.cullMode = key.cullMode;
  }
  if (key.smooth != frame.linear) {
    const DWORD filter = key.smooth ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    frame.linear = key.smooth;
  }
  if (key.fvf != frame.fvf) {
    device->SetVertexShader(key.fvf);
    frame.fvf = key.fvf;
  }
  if (key.stride != frame.stride) {
    device->SetStreamSource(0, ring.buffer, key.stride);
    frame.stride = key.stride;
  }
}

void DrawPending() {
  const UINT count = frame.count;
  frame.count = 0;
  if (count == 0) return;
  const FrameDrawKey& key = frame.key;
  UINT offset = 0;
  if (!Place(count * key.stride, key.stride, &offset)) return;
  SetDrawState(key);
  const UINT primitives = key.primitive == D3DPT_TRIANGLESTRIP ? count - 2 : count / 3;
  frame.device->DrawPrimitive(key.primitive, offset / key.stride, primitives);
}
}  // namespace

bool OpenTextFrame(TextFont& font) {
  CloseTextFrame();
  if (!font.device || !font.vertexBuffer || !font.frameVertexBuffer || !font.savedStateBlock ||
      !font.textStateBlock || !font.panelStateBlock)
    return false;
  if (ring.buffer != font.frameVertexBuffer) {
    ForgetTextFrameVertices();
    ring.buffer = font.frameVertexBuffer;
  }
  frame = FrameState{};
  frame.font = &font;
  frame.device = font.device;
  font.device->CaptureStateBlock(font.savedStateBlock);
  return true;
}

void CloseTextFrame() {
  if (!frame.font) return;
  DrawPending();
  frame.device->ApplyStateBlock(frame.font->savedStateBlock);
  frame.font = nullptr;
}

void ForgetTextFrameVertices() {
  ring.buffer = nullptr;
  ring.cursor = 0;
  ++ring.generation;
}

bool InTextFrame(const TextFont& font) { return frame.font == &font; }

void OpenFrameBatch(GlyphBatch& batch, const FrameDrawKey& key) {
  // A strip is one panel: it never joins a run, nor lets one continue past it.
  if (frame.count != 0 && (!(key == frame.key) || key.primitive != D3DPT_TRIANGLELIST))
    DrawPending();
  frame.key = key;
  batch.framed = true;
  batch.device = frame.device;
  batch.buffer = nullptr;
  batch.stride = key.stride;
  batch.capacity = kRunBytes / key.stride;
  batch.locked = false;
  batch.vertices = run;
  batch.count = frame.count;
}

void FlushFrameBatch(GlyphBatch& batch) {
  frame.count = batch.count;
  DrawPending();
  batch.count = 0;
}

void KeepFrameBatchPending(GlyphBatch& batch) { frame.count = batch.count; }
