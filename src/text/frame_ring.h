// The overlay frame's ring vertex buffer: vertices are put at its growing end
// with D3DLOCK_NOOVERWRITE, and with D3DLOCK_DISCARD from its start when they
// no longer fit. A wrap discards the buffer's storage, and with it every
// batch placed before it; the ring's generation tells them apart.
#pragma once
#include <windows.h>
#include <d3d8.h>

// The buffer the ring puts vertices in; null before the first frame and
// after ForgetRing.
IDirect3DVertexBuffer8* RingBuffer();
// Takes `buffer` as the ring; after ForgetRing, so that it starts empty.
void UseRingBuffer(IDirect3DVertexBuffer8* buffer);
// No buffer any more: what was placed in it is gone.
void ForgetRing();
// Counts the ring's wraps and losses; never 0, which marks a batch never placed.
UINT RingGeneration();

// A span at the ring's end, locked for writing: `data` null when the device
// gave no memory (nothing may be written then).
struct RingSpan {
  bool locked = false;
  BYTE* data = nullptr;
  UINT start = 0;
  UINT bytes = 0;
};
// Whether `bytes` fit at the ring's end, at a whole vertex of `stride`,
// without a wrap; `*start` is then where the next lock of them would begin.
bool RingEndTakes(UINT bytes, UINT stride, UINT* start);
// Locks `bytes` at the ring's end, at a whole vertex of `stride` (a draw
// counts its first vertex in whole vertices of the stream's stride); from
// the start, discarding, when they do not fit. Not locked when the device
// refuses.
RingSpan LockRingEnd(UINT bytes, UINT stride);
// Unlocks the span; true, with `*offset` its start, when it was written.
bool UnlockRingEnd(const RingSpan& span, UINT* offset);

// Puts `bytes` at the ring's end, `stride` apart, and has `write` fill them.
// False when the lock fails.
template <class Write>
bool PutInRing(UINT bytes, UINT stride, UINT* offset, Write write) {
  const RingSpan span = LockRingEnd(bytes, stride);
  if (!span.locked) return false;
  if (span.data) write(span.data);
  return UnlockRingEnd(span, offset);
}
