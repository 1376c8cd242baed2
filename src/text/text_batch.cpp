// Glyph quads are gathered in the dynamic vertex buffer and drawn as one
// triangle list each time the buffer fills or the text ends; inside the
// overlay frame they are handed to the frame instead (text_frame.h).
#include "text/glyph_batch.h"
#include "text/quad_writers.h"
#include "text/text_font.h"
#include "text/text_frame.h"
#include "text/text_vertex_formats.h"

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

void AppendGlyphQuad(GlyphBatch& batch, const GlyphCoords& g, const QuadCorners& q,
                     DWORD vertexFormat) {
  if (batch.framed) return AppendFrameQuad(batch, q);
  if (!batch.vertices || batch.count + QuadVertices > batch.capacity) return;
  // The corners made here, the triangles copied out: the buffer is write-only.
  alignas(16) BYTE corners[QuadCornerVertices * LargestVertexBytes];
  if (vertexFormat == WorldVertexFormat) WriteWorldQuad(corners, g, q, batch.world);
  else WriteScreenQuad(corners, g, q);
  WriteQuadTriangles(batch.vertices + static_cast<size_t>(batch.count) * batch.stride, corners,
                     batch.stride);
  batch.count += QuadVertices;
}

void FlushBatchIfFull(GlyphBatch& batch) {
  if (batch.vertices && batch.count + QuadVertices > batch.capacity) FlushBatch(batch);
}

void FlushBatch(GlyphBatch& batch) {
  UnlockAndDraw(batch);
  Lock(batch);
}

void CloseBatch(GlyphBatch& batch) {
  if (batch.framed) return CloseFrameBatch(batch);
  UnlockAndDraw(batch);
}
