#include "game_bench.h"

#include <psapi.h>

namespace {
constexpr int ApplyStateBlockSlot = 54;
constexpr int DrawPrimitiveSlot = 70;
constexpr int DrawIndexedPrimitiveSlot = 71;
constexpr int DrawPrimitiveUpSlot = 72;
constexpr int DrawIndexedPrimitiveUpSlot = 73;

volatile LONG draws = 0;
volatile LONG stateBlocks = 0;

using ApplyStateBlockCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD);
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
ApplyStateBlockCall realApplyStateBlock = nullptr;
DrawPrimitiveCall realDrawPrimitive = nullptr;
DrawIndexedPrimitiveCall realDrawIndexedPrimitive = nullptr;
DrawPrimitiveUpCall realDrawPrimitiveUp = nullptr;
DrawIndexedPrimitiveUpCall realDrawIndexedPrimitiveUp = nullptr;

HRESULT STDMETHODCALLTYPE CountedApplyStateBlock(IDirect3DDevice8* d, DWORD token) {
  InterlockedIncrement(&stateBlocks);
  return realApplyStateBlock(d, token);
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

template <typename Call>
bool Wrap(void** table, int slot, Call counted, Call* real) {
  DWORD previous = 0;
  if (!VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &previous)) return false;
  *real = reinterpret_cast<Call>(table[slot]);
  table[slot] = reinterpret_cast<void*>(counted);
  VirtualProtect(&table[slot], sizeof(void*), previous, &previous);
  return true;
}
}  // namespace

bool CountDeviceCalls(IDirect3DDevice8* device) {
  void** table = *reinterpret_cast<void***>(device);
  return Wrap(table, ApplyStateBlockSlot, &CountedApplyStateBlock, &realApplyStateBlock) &&
         Wrap(table, DrawPrimitiveSlot, &CountedDrawPrimitive, &realDrawPrimitive) &&
         Wrap(table, DrawIndexedPrimitiveSlot, &CountedDrawIndexedPrimitive,
              &realDrawIndexedPrimitive) &&
         Wrap(table, DrawPrimitiveUpSlot, &CountedDrawPrimitiveUp, &realDrawPrimitiveUp) &&
         Wrap(table, DrawIndexedPrimitiveUpSlot, &CountedDrawIndexedPrimitiveUp,
              &realDrawIndexedPrimitiveUp);
}

DeviceCallCounts DeviceCallsSoFar() { return {draws, stateBlocks}; }

void FinishFrame(IDirect3DDevice8* device) {
  IDirect3DSurface8* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) return;
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  IDirect3DSurface8* copy = nullptr;
  if (SUCCEEDED(device->CreateImageSurface(1, 1, desc.Format, &copy))) {
    RECT pixel = {0, 0, 1, 1};
    POINT at = {0, 0};
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->CopyRects(back, &pixel, 1, copy, &at)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
      copy->UnlockRect();
    copy->Release();
  }
  back->Release();
}

double MicrosecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return 1e6 * static_cast<double>(now.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

namespace {
template <typename Get>
void WriteList(FILE* file, const char* name, const std::vector<FrameFigures>& frames, Get get) {
  fprintf(file, "%s=", name);
  for (size_t i = 0; i < frames.size(); ++i)
    fprintf(file, "%s%.1f", i ? "," : "", static_cast<double>(get(frames[i])));
  fputc('\n', file);
}
}  // namespace

void WriteBenchReport(FILE* file, const std::vector<FrameFigures>& frames, double createDeviceUs) {
  if (!file) return;
  WriteList(file, "frameUs", frames, [](const FrameFigures& f) { return f.frameUs; });
  WriteList(file, "endSceneUs", frames, [](const FrameFigures& f) { return f.endSceneUs; });
  WriteList(file, "draws", frames, [](const FrameFigures& f) { return f.draws; });
  WriteList(file, "endSceneDraws", frames, [](const FrameFigures& f) { return f.endSceneDraws; });
  WriteList(file, "stateBlocks", frames, [](const FrameFigures& f) { return f.stateBlocks; });
  WriteList(file, "endSceneStateBlocks", frames,
            [](const FrameFigures& f) { return f.endSceneStateBlocks; });
  fprintf(file, "createDeviceUs=%.1f\n", createDeviceUs);
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    fprintf(file, "peakPrivateBytes=%lu\n", static_cast<unsigned long>(memory.PeakPagefileUsage));
    fprintf(file, "privateBytes=%lu\n", static_cast<unsigned long>(memory.PrivateUsage));
    fprintf(file, "peakWorkingSetBytes=%lu\n",
            static_cast<unsigned long>(memory.PeakWorkingSetSize));
  }
  fflush(file);
}
