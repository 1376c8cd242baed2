#include "game_call_counts.h"

namespace {
constexpr int ApplyStateBlockSlot = 54;
constexpr int CaptureStateBlockSlot = 55;
constexpr int DrawPrimitiveSlot = 70;
constexpr int DrawIndexedPrimitiveSlot = 71;
constexpr int DrawPrimitiveUpSlot = 72;
constexpr int DrawIndexedPrimitiveUpSlot = 73;
constexpr int VertexBufferLockSlot = 11;

volatile LONG draws = 0;
volatile LONG applies = 0;
volatile LONG captures = 0;
volatile LONG discardLocks = 0;
volatile LONG noOverwriteLocks = 0;
volatile LONG plainLocks = 0;

using StateBlockCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD);
using DrawPrimitiveCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, D3DPRIMITIVETYPE, UINT,
                                                      UINT);
using DrawIndexedPrimitiveCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, D3DPRIMITIVETYPE,
                                                             UINT, UINT, UINT, UINT);
using DrawPrimitiveUpCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, D3DPRIMITIVETYPE, UINT,
                                                        const void*, UINT);
using DrawIndexedPrimitiveUpCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*,
                                                               D3DPRIMITIVETYPE, UINT, UINT, UINT,
                                                               const void*, D3DFORMAT, const void*,
                                                               UINT);
using LockCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DVertexBuffer8*, UINT, UINT, BYTE**, DWORD);
StateBlockCall realApplyStateBlock = nullptr;
StateBlockCall realCaptureStateBlock = nullptr;
DrawPrimitiveCall realDrawPrimitive = nullptr;
DrawIndexedPrimitiveCall realDrawIndexedPrimitive = nullptr;
DrawPrimitiveUpCall realDrawPrimitiveUp = nullptr;
DrawIndexedPrimitiveUpCall realDrawIndexedPrimitiveUp = nullptr;
LockCall realLock = nullptr;

HRESULT STDMETHODCALLTYPE CountedApplyStateBlock(IDirect3DDevice8* d, DWORD token) {
  InterlockedIncrement(&applies);
  return realApplyStateBlock(d, token);
}
HRESULT STDMETHODCALLTYPE CountedCaptureStateBlock(IDirect3DDevice8* d, DWORD token) {
  InterlockedIncrement(&captures);
  return realCaptureStateBlock(d, token);
}
HRESULT STDMETHODCALLTYPE CountedDrawPrimitive(IDirect3DDevice8* d, D3DPRIMITIVETYPE type,
                                               UINT start, UINT count) {
  InterlockedIncrement(&draws);
  return realDrawPrimitive(d, type, start, count);
}
HRESULT STDMETHODCALLTYPE CountedDrawIndexedPrimitive(IDirect3DDevice8* d, D3DPRIMITIVETYPE type,
                                                      UINT minIndex, UINT vertices, UINT start,
                                                      UINT count) {
  InterlockedIncrement(&draws);
  return realDrawIndexedPrimitive(d, type, minIndex, vertices, start, count);
}
HRESULT STDMETHODCALLTYPE CountedDrawPrimitiveUp(IDirect3DDevice8* d, D3DPRIMITIVETYPE type,
                                                 UINT count, const void* data, UINT stride) {
  InterlockedIncrement(&draws);
  return realDrawPrimitiveUp(d, type, count, data, stride);
}
HRESULT STDMETHODCALLTYPE CountedDrawIndexedPrimitiveUp(IDirect3DDevice8* d,
                                                        D3DPRIMITIVETYPE type, UINT minIndex,
                                                        UINT vertices, UINT count,
                                                        const void* indices, D3DFORMAT format,
                                                        const void* data, UINT stride) {
  InterlockedIncrement(&draws);
  return realDrawIndexedPrimitiveUp(d, type, minIndex, vertices, count, indices, format, data,
                                    stride);
}
HRESULT STDMETHODCALLTYPE CountedLock(IDirect3DVertexBuffer8* b, UINT offset, UINT size,
                                      BYTE** data, DWORD flags) {
  if (flags & D3DLOCK_DISCARD) InterlockedIncrement(&discardLocks);
  else if (flags & D3DLOCK_NOOVERWRITE) InterlockedIncrement(&noOverwriteLocks);
  else InterlockedIncrement(&plainLocks);
  return realLock(b, offset, size, data, flags);
}

template <typename Call>
bool Wrap(void** table, int slot, Call counted, Call* real) {
  DWORD previous = 0;
  if (!VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &previous)) return false;
  *real = reinterpret_cast<Call>(table[slot]);
  table[slot] = reinterpret_cast<void*>(counted);
  VirtualProtect(&table[slot], sizeof(void*), previous, &previous);
  return true;
}

void** TableOf(void* object) { return *reinterpret_cast<void***>(object); }
}  // namespace

bool CountDeviceCalls(IDirect3DDevice8* device) {
  IDirect3DVertexBuffer8* probe = nullptr;
  if (FAILED(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                        D3DPOOL_DEFAULT, &probe)))
    return false;
  void** buffers = TableOf(probe);
  probe->Release();
  void** table = TableOf(device);
  return Wrap(table, ApplyStateBlockSlot, &CountedApplyStateBlock, &realApplyStateBlock) &&
         Wrap(table, CaptureStateBlockSlot, &CountedCaptureStateBlock, &realCaptureStateBlock) &&
         Wrap(table, DrawPrimitiveSlot, &CountedDrawPrimitive, &realDrawPrimitive) &&
         Wrap(table, DrawIndexedPrimitiveSlot, &CountedDrawIndexedPrimitive,
              &realDrawIndexedPrimitive) &&
         Wrap(table, DrawPrimitiveUpSlot, &CountedDrawPrimitiveUp, &realDrawPrimitiveUp) &&
         Wrap(table, DrawIndexedPrimitiveUpSlot, &CountedDrawIndexedPrimitiveUp,
              &realDrawIndexedPrimitiveUp) &&
         Wrap(buffers, VertexBufferLockSlot, &CountedLock, &realLock);
}

DeviceCallCounts DeviceCallsSoFar() {
  return {draws, applies, captures, discardLocks, noOverwriteLocks, plainLocks};
}

DeviceCallCounts operator-(const DeviceCallCounts& a, const DeviceCallCounts& b) {
  return {a.draws - b.draws,
          a.applies - b.applies,
          a.captures - b.captures,
          a.discardLocks - b.discardLocks,
          a.noOverwriteLocks - b.noOverwriteLocks,
          a.plainLocks - b.plainLocks};
}
