// The overlay frame's ring vertex buffer: see frame_ring.h.
#include "text/frame_ring.h"

#include "text/text_vertex_formats.h"

namespace {
struct RingState {
  IDirect3DVertexBuffer8* buffer = nullptr;  // the font's: not counted here
  UINT cursor = 0;      // bytes in use since the last wrap
  // Raised at each wrap and each ForgetRing, so an offset remembered under an older value no
  // longer counts as placed.
  UINT generation = 1;  // 0 marks a batch never placed
};
RingState ring;
}  // namespace

IDirect3DVertexBuffer8* RingBuffer() { return ring.buffer; }

void UseRingBuffer(IDirect3DVertexBuffer8* buffer) { ring.buffer = buffer; }

void ForgetRing() {
  ring.buffer = nullptr;
  ring.cursor = 0;
  ++ring.generation;
}

UINT RingGeneration() { return ring.generation; }

// Rounds the cursor up to a whole vertex: cursor 100 at stride 24 gives (100 + 23) / 24 * 24 =
// 120. The cursor itself stays put, and `*start` is set even when the answer is false.
bool RingEndTakes(UINT bytes, UINT stride, UINT* start) {
  *start = (ring.cursor + stride - 1) / stride * stride;
  return *start + bytes <= TextFrameRingBytes;
}

RingSpan LockRingEnd(UINT bytes, UINT stride) {
  RingSpan span;
  span.bytes = bytes;
  span.start = (ring.cursor + stride - 1) / stride * stride;
  DWORD lockFlags = D3DLOCK_NOOVERWRITE;
  if (span.start + bytes > TextFrameRingBytes) {
    span.start = 0;
    lockFlags = D3DLOCK_DISCARD;
    // Raised before the lock is tried, so earlier placements count as lost even if that lock
    // fails.
    ++ring.generation;
  }
  span.locked = SUCCEEDED(ring.buffer->Lock(span.start, bytes, &span.data, lockFlags));
  if (!span.locked) span.data = nullptr;
  return span;
}

// Call it only for a span whose `locked` is true, since it unlocks unconditionally. Only a written
// span moves the cursor.
bool UnlockRingEnd(const RingSpan& span, UINT* offset) {
  ring.buffer->Unlock();
  if (!span.data) return false;
  ring.cursor = span.start + span.bytes;
  *offset = span.start;
  return true;
}
