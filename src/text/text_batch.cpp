// Glyph quads are gathered in the dynamic vertex buffer and drawn as one
// triangle list each time the buffer fills or the text ends; inside the
// overlay frame they are handed to the frame's run instead (text_frame.cpp).
#include "text/text_device.h"

namespace {
void Lock(GlyphBatch& batch) {
  BYTE* data = nullptr;
  batch.count = 0;
  batch.locked = SUCCEEDED(batch.buffer->Lock(0, 0, &data, D3DLOCK_DISCARD));
  batch.vertices = batch.locked ? data : nullptr;
}

void UnlockAndDraw(GlyphBatch& batch) {
  if (!batch.locked) return;
  batch.buffer->Unlock();
  batch.locked = false;
  const bool written = batch.vertices && batch.count != 0;
  batch.vertices = nullptr;
  if (written) batch.device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, batch.count / 3);
  batch.count = 0;
}
}  // namespace

void OpenBatch(GlyphBatch& batch, IDirect3DDevice8* device, IDirect3DVertexBuffer8* buffer,
               UINT stride) {
  batch.device = device;
  batch.buffer = buffer;
  batch.stride = stride;
  batch.capacity = TextVertexBufferBytes / stride;
  Lock(batch);
}

BYTE* NextVertex(GlyphBatch& batch) {
  if (!batch.vertices || batch.count >= batch.capacity) return nullptr;
  return batch.vertices + static_cast<size_t>(batch.count++) * batch.stride;
}

void FlushBatchIfFull(GlyphBatch& batch) {
  if (batch.vertices && batch.count + QuadVertices > batch.capacity) FlushBatch(batch);
}

void FlushBatch(GlyphBatch& batch) {
  if (batch.framed) return FlushFrameBatch(batch);
  UnlockAndDraw(batch);
  Lock(batch);
}

void CloseBatch(GlyphBatch& batch) {
  if (batch.framed) return FlushFrameBatch(batch);
  UnlockAndDraw(batch);
}

void CloseBatchKeepingRun(GlyphBatch& batch) {
  if (batch.framed) return KeepFrameBatchPending(batch);
  UnlockAndDraw(batch);
}
