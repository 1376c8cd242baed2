// The overlay's frame: one bracket, state set only where it changes, glyph
// runs joined into one draw, and a ring vertex buffer whose unchanged batches
// are drawn again without a lock. See text_frame.h.
//
// The pending run holds quads (corners, colour, glyph), not vertices: the
// vertices are made from them only when the run's quads differ from what the
// same batch held in the previous frame.
#include "text/text_frame.h"

#include <cstring>

#include "text/text_device.h"
#include "text/text_font.h"

namespace {
constexpr UINT kRunQuads = 384;        // quads of one draw, at most
// Corners kept to tell an unchanged batch: more quads than the ring holds.
constexpr UINT kStoredQuads = 8192;
static_assert(kStoredQuads * QuadVertices * sizeof(ScreenVertex) > TextFrameRingBytes);
constexpr int kRememberedBatches = 512;  // batches a frame can draw from where they lie

struct FrameState {
  TextFont* font = nullptr;  // the font that opened the frame; null while none is open
  IDirect3DDevice8* device = nullptr;
  DWORD savedBlock = 0;  // holds the host's values of what the frame changes
  // What the device holds, as far as the frame has set it; 0 where it has not.
  DWORD appliedBlock = 0;
  DWORD cullMode = 0;
  bool linear = false;
  DWORD fvf = 0;
  UINT stride = 0;
  bool pixelShaderSet = false;
  bool changed = false;  // the frame has set something on the device
  // The pending run: the corners of `quads` quads in `run`, drawn as `key` says.
  FrameDrawKey key = {};
  UINT quads = 0;
  int batchIndex = 0;  // batches drawn so far in this frame
};
FrameState frame;
QuadCorners run[kRunQuads];
alignas(16) BYTE runVertices[kRunQuads * QuadVertices * LargestVertexBytes];

// Where the frame's vertices go. A wrap discards the buffer's storage, and
// with it every batch placed before it; `generation` tells them apart.
struct RingState {
  IDirect3DVertexBuffer8* buffer = nullptr;
  UINT cursor = 0;      // bytes in use since the last wrap
  UINT generation = 1;  // 0 marks a batch never placed
};
RingState ring;

// The corners of the batches in the ring (the buffer is write-only): a batch
// whose corners are those of the same batch in the previous frame has the
// same vertices, already in place. Kept in step with the ring: both wrap
// together, so that one frame after a wrap every batch is in place again.
QuadCorners storedQuads[kStoredQuads];
UINT storedCursor = 0;

// Where batch k of the last frame that drew one lies.
struct PlacedBatch {
  UINT generation = 0, offset = 0, stride = 0;  // its vertices in the ring
  DWORD fvf = 0;
  UINT storedAt = 0, quads = 0;  // its corners in storedQuads
};
PlacedBatch placed[kRememberedBatches];

UINT VerticesPerQuad(const FrameDrawKey& key) {
  return key.primitive == D3DPT_TRIANGLESTRIP ? PanelVertices : QuadVertices;
}

bool SameAsBefore(const PlacedBatch& earlier, const FrameDrawKey& key, UINT quads) {
  return earlier.generation == ring.generation && earlier.stride == key.stride && earlier.fvf == key.fvf && earlier.quads == quads &&
         std::memcmp(storedQuads + earlier.storedAt, run, quads * sizeof(QuadCorners)) == 0;
}

// The run's vertices, made from its corners.
UINT WriteRunVertices(const FrameDrawKey& key, UINT quads) {
  const UINT step = VerticesPerQuad(key) * key.stride;
  BYTE* out = runVertices;
  for (UINT i = 0; i < quads; ++i, out += step) {
    const QuadCorners& q = run[i];
    if (key.fvf == PanelVertexFormat) WritePanel(out, q);
    else if (key.fvf == WorldVertexFormat) WriteWorldQuad(out, frame.font->glyphs[q.glyph], q);
    else WriteScreenQuad(out, frame.font->glyphs[q.glyph], q);
  }
  return quads * step;
}

// The pending run's vertices in the ring: where the same batch of the
// previous frame left them, or else written at the ring's end. False when the
// ring could not be locked.
bool Place(const FrameDrawKey& key, UINT quads, UINT* offset) {
  PlacedBatch* earlier = frame.batchIndex < kRememberedBatches ? &placed[frame.batchIndex] : nullptr;
  ++frame.batchIndex;
  if (earlier && SameAsBefore(*earlier, key, quads)) {
    *offset = earlier->offset;
    return true;
  }
  const UINT bytes = WriteRunVertices(key, quads);
  // DrawPrimitive counts its start in whole vertices of the stream's stride.
  UINT start = (ring.cursor + key.stride - 1) / key.stride * key.stride;
  DWORD lockFlags = D3DLOCK_NOOVERWRITE;
  if (start + bytes > TextFrameRingBytes || storedCursor + quads > kStoredQuads) {
    start = 0;
    lockFlags = D3DLOCK_DISCARD;
    storedCursor = 0;
    ++ring.generation;
  }
  BYTE* data = nullptr;
  if (FAILED(ring.buffer->Lock(start, bytes, &data, lockFlags))) return false;
  if (data) std::memcpy(data, runVertices, bytes);
  ring.buffer->Unlock();
  if (!data) return false;
  ring.cursor = start + bytes;
  *offset = start;
  std::memcpy(storedQuads + storedCursor, run, quads * sizeof(QuadCorners));
  if (earlier) *earlier = {ring.generation, start, key.stride, key.fvf, storedCursor, quads};
  storedCursor += quads;
  return true;
}

// Sets what the key asks for and the device does not hold yet. False, with
// nothing set, when the device refuses the key's block: the draw is then left out.
bool SetDrawState(const FrameDrawKey& key) {
  IDirect3DDevice8* device = frame.device;
  if (key.block != frame.appliedBlock) {
    if (FAILED(device->ApplyStateBlock(key.block))) return false;
    frame.changed = true;
    frame.appliedBlock = key.block;
    frame.cullMode = key.block == frame.font->panelStateBlock ? PanelBlockCullMode
                                                               : TextBlockCullMode;
    frame.linear = false;  // both blocks filter by points
  }
  if (!frame.pixelShaderSet) {
    device->SetPixelShader(0);
    frame.pixelShaderSet = true;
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
  return true;
}

void DrawPending() {
  const UINT quads = frame.quads;
  frame.quads = 0;
  if (quads == 0) return;
  const FrameDrawKey& key = frame.key;
  UINT offset = 0;
  if (!Place(key, quads, &offset) || !SetDrawState(key)) return;
  const UINT vertices = quads * VerticesPerQuad(key);
  const UINT primitives = key.primitive == D3DPT_TRIANGLESTRIP ? vertices - 2 : vertices / 3;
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
  if (!font.frameStateBlock) font.frameStateBlock = RecordFrameStateBlock(font);
  // Without its own block the frame saves the whole state, as every operation does.
  const DWORD savedBlock = font.frameStateBlock ? font.frameStateBlock : font.savedStateBlock;
  // A refused capture leaves in the block the values it was recorded with, or
  // an earlier frame's: putting those back would not give the host its own.
  // No frame opens; each operation then tries its own bracket.
  if (FAILED(font.device->CaptureStateBlock(savedBlock))) return false;
  frame = FrameState{};
  frame.font = &font;
  frame.device = font.device;
  frame.savedBlock = savedBlock;
  return true;
}

void CloseTextFrame() {
  if (!frame.font) return;
  DrawPending();
  // Nothing is put back that the frame never changed. Should putting it back
  // be refused, nothing else could give the host its state: there is no
  // second saved copy.
  if (frame.changed) frame.device->ApplyStateBlock(frame.savedBlock);
  frame.font = nullptr;
}

void ForgetTextFrameVertices() {
  ring.buffer = nullptr;
  ring.cursor = 0;
  storedCursor = 0;
  ++ring.generation;
}

bool InTextFrame(const TextFont& font) { return frame.font == &font; }

void OpenFrameBatch(GlyphBatch& batch, const FrameDrawKey& key) {
  // A strip is one panel: it never joins a run, nor lets one continue past it.
  if (frame.quads != 0 && (!(key == frame.key) || key.primitive != D3DPT_TRIANGLELIST))
    DrawPending();
  frame.key = key;
  batch.framed = true;
  batch.device = frame.device;
  batch.buffer = nullptr;
  batch.stride = key.stride;
  batch.capacity = kRunQuads * VerticesPerQuad(key);
  batch.locked = false;
  batch.vertices = nullptr;
  batch.count = frame.quads * VerticesPerQuad(key);
}

void AppendFrameQuad(GlyphBatch& batch, const QuadCorners& q) {
  if (frame.quads >= kRunQuads) return;
  run[frame.quads++] = q;
  batch.count += VerticesPerQuad(frame.key);
}

void FlushFrameBatch(GlyphBatch& batch) {
  DrawPending();
  batch.count = 0;
}
