#include "game_call_counts.h"

namespace {
constexpr int ResetSlot = 14;
constexpr int GetBackBufferSlot = 16;
constexpr int CreateTextureSlot = 20;
constexpr int CreateVertexBufferSlot = 23;
constexpr int CreateIndexBufferSlot = 24;
constexpr int GetRenderTargetSlot = 32;
constexpr int EndSceneSlot = 35;
constexpr int SetTransformSlot = 37;
constexpr int GetTransformSlot = 38;
constexpr int SetViewportSlot = 40;
constexpr int GetViewportSlot = 41;
constexpr int SetMaterialSlot = 42;
constexpr int SetRenderStateSlot = 50;
constexpr int GetRenderStateSlot = 51;
constexpr int BeginStateBlockSlot = 52;
constexpr int EndStateBlockSlot = 53;
constexpr int ApplyStateBlockSlot = 54;
constexpr int CaptureStateBlockSlot = 55;
constexpr int DeleteStateBlockSlot = 56;
constexpr int CreateStateBlockSlot = 57;
constexpr int GetTextureSlot = 60;
constexpr int SetTextureSlot = 61;
constexpr int GetTextureStageStateSlot = 62;
constexpr int SetTextureStageStateSlot = 63;
constexpr int DrawPrimitiveSlot = 70;
constexpr int DrawIndexedPrimitiveSlot = 71;
constexpr int DrawPrimitiveUpSlot = 72;
constexpr int DrawIndexedPrimitiveUpSlot = 73;
constexpr int SetVertexShaderSlot = 76;
constexpr int GetVertexShaderSlot = 77;
constexpr int SetVertexShaderConstantSlot = 79;
constexpr int GetVertexShaderConstantSlot = 80;
constexpr int SetStreamSourceSlot = 83;
constexpr int GetStreamSourceSlot = 84;
constexpr int SetIndicesSlot = 85;
constexpr int GetIndicesSlot = 86;
constexpr int SetPixelShaderSlot = 88;
constexpr int GetPixelShaderSlot = 89;
constexpr int VertexBufferLockSlot = 11;
constexpr int VertexBufferUnlockSlot = 12;
constexpr int IndexBufferLockSlot = 11;
constexpr int IndexBufferUnlockSlot = 12;
constexpr int TextureLockRectSlot = 16;
constexpr int TextureUnlockRectSlot = 17;
constexpr int SurfaceReleaseSlot = 2;
constexpr int CreateDeviceSlot = 15;  // of IDirect3D8

volatile LONG draws = 0;
volatile LONG applies = 0;
volatile LONG captures = 0;
volatile LONG discardLocks = 0;
volatile LONG noOverwriteLocks = 0;
volatile LONG plainLocks = 0;
volatile LONG indexLocks = 0;
volatile LONG textureLocks = 0;
volatile LONG64 uploadBytes = 0;
volatile LONG64 indexBytes = 0;
// True once WrapTables has replaced every entry it was asked to. It stops a second pass over the
// same tables, in which Wrap would read a wrapper's address as the real entry and leave that
// wrapper calling itself without end.
bool wrapped = false;
// Read only while WrapTables runs, so a later change has no effect on tables already wrapped.
bool timeEveryCall = true;

BenchProbes ownProbes;
// The table that calls are charged to; UseProbes redirects it and it is never null.
BenchProbes* probes = &ownProbes;

// Times one wrapped call: from its entry to its return, less the probes inside.
struct Probe {
  // Constructor and destructor each read the global pointer, so the table must not be switched
  // while a wrapped call is in progress: the entry would be charged to one table and the exit to
  // the other. Declaring the Probe before the forwarded call makes it close after the result has
  // been computed, on whichever path the wrapper returns.
  explicit Probe(int slot) { EnterProbe(*probes, slot); }
  ~Probe() { LeaveProbe(*probes); }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
};

// The address range whose calls count as the library's. While the base is null no caller matches
// and libraryResources stays as it is.
const BYTE* libraryBase = nullptr;
size_t librarySize = 0;
ResourceFigures libraryResources;

// Tests a return address against a half-open range: with a base of 0x10000000 and a size of
// 0x5000, 0x10004FFF is inside and 0x10005000 is not. The wrappers take the return address in
// their own body, since taken in here it would point back into the wrapper and not to whoever
// called it.
bool FromLibrary(const void* returnAddress) {
  const BYTE* at = static_cast<const BYTE*>(returnAddress);
  return libraryBase && at >= libraryBase && at < libraryBase + librarySize;
}

// Formats not listed are counted as 4 bytes, which is exact for the 32-bit ones such as
// D3DFMT_A8R8G8B8.
unsigned BytesPerTexel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_P8: case D3DFMT_A4L4: case D3DFMT_R3G3B2:
      return 1;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: case D3DFMT_A8L8: case D3DFMT_A8R3G3B2: case D3DFMT_A8P8:
      return 2;
    case D3DFMT_R8G8B8:
      return 3;
    default:
      return 4;
  }
}

// Adds up the mip chain, halving each side per level but never below 1. A 4 by 2 texture at 4
// bytes a texel with levels 0 gives 32 + 8 + 4 = 44 bytes; with levels 2 it gives 40.
unsigned long long TextureBytes(UINT width, UINT height, UINT levels, D3DFORMAT format) {
  unsigned long long bytes = 0;
  // Direct3D takes 0 levels as the full chain, so in that case the loop has no limit of its own
  // and relies on the break at 1 by 1.
  for (UINT level = 0; levels == 0 || level < levels; ++level) {
    // The cast comes first so that the product is formed in 64 bits; width times height in UINT
    // could wrap for very large sizes.
    bytes += static_cast<unsigned long long>(width) * height * BytesPerTexel(format);
    // Tested after the level has been added, so the 1 by 1 level is counted once. It also ends the
    // sum when more levels are asked for than the size can have.
    if (width <= 1 && height <= 1) break;
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
  return bytes;
}

// The vertices that `primitives` primitives of `type` take.
UINT VerticesOf(D3DPRIMITIVETYPE type, UINT primitives) {
  // Without this an empty strip or fan would be given 2 vertices and an empty line strip 1, though
  // nothing is read for them.
  if (primitives == 0) return 0;
  // Lists use separate vertices for each primitive, while strips and fans share them: two
  // triangles take 6 vertices as a list but 4 as a strip. An unknown type gives 0 and so adds
  // nothing to the upload figure.
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return 2 * primitives;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return 3 * primitives;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
  }
}

void CountUpload(HRESULT hr, unsigned long long bytes) {
  if (SUCCEEDED(hr)) InterlockedExchangeAdd64(&uploadBytes, static_cast<LONG64>(bytes));
}

void CountIndices(HRESULT hr, unsigned long long bytes) {
  if (SUCCEEDED(hr)) InterlockedExchangeAdd64(&indexBytes, static_cast<LONG64>(bytes));
}

// One timed wrapper per function: its real entry, and a replacement that
// calls it inside a probe of the function's slot.
#define KEZ_TIMED(Name, slot, params, args)                         \
  using Name##Call = HRESULT(STDMETHODCALLTYPE*) params;           \
  Name##Call real##Name = nullptr;                                 \
  HRESULT STDMETHODCALLTYPE Timed##Name params {                   \
    Probe probe(slot);                                             \
    return real##Name args;                                        \
  }

KEZ_TIMED(GetRenderTarget, GetRenderTargetSlot, (IDirect3DDevice8 * d, IDirect3DSurface8** s),
          (d, s))
KEZ_TIMED(GetBackBuffer, GetBackBufferSlot,
          (IDirect3DDevice8 * d, UINT n, D3DBACKBUFFER_TYPE t, IDirect3DSurface8** s), (d, n, t, s))
KEZ_TIMED(EndScene, EndSceneSlot, (IDirect3DDevice8 * d), (d))
KEZ_TIMED(SetTransform, SetTransformSlot,
          (IDirect3DDevice8 * d, D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m), (d, s, m))
KEZ_TIMED(GetTransform, GetTransformSlot,
          (IDirect3DDevice8 * d, D3DTRANSFORMSTATETYPE s, D3DMATRIX* m), (d, s, m))
KEZ_TIMED(SetViewport, SetViewportSlot, (IDirect3DDevice8 * d, const D3DVIEWPORT8* v), (d, v))
KEZ_TIMED(SetMaterial, SetMaterialSlot, (IDirect3DDevice8 * d, const D3DMATERIAL8* m), (d, m))
KEZ_TIMED(SetRenderState, SetRenderStateSlot,
          (IDirect3DDevice8 * d, D3DRENDERSTATETYPE s, DWORD v), (d, s, v))
KEZ_TIMED(BeginStateBlock, BeginStateBlockSlot, (IDirect3DDevice8 * d), (d))
KEZ_TIMED(SetTexture, SetTextureSlot, (IDirect3DDevice8 * d, DWORD s, IDirect3DBaseTexture8* t),
          (d, s, t))
KEZ_TIMED(SetTextureStageState, SetTextureStageStateSlot,
          (IDirect3DDevice8 * d, DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD v), (d, s, t, v))
KEZ_TIMED(SetVertexShader, SetVertexShaderSlot, (IDirect3DDevice8 * d, DWORD h), (d, h))
KEZ_TIMED(SetStreamSource, SetStreamSourceSlot,
          (IDirect3DDevice8 * d, UINT n, IDirect3DVertexBuffer8* b, UINT s), (d, n, b, s))
KEZ_TIMED(SetPixelShader, SetPixelShaderSlot, (IDirect3DDevice8 * d, DWORD h), (d, h))
// What the overlay frame reads of the host's state.
KEZ_TIMED(GetViewport, GetViewportSlot, (IDirect3DDevice8 * d, D3DVIEWPORT8* v), (d, v))
KEZ_TIMED(GetIndices, GetIndicesSlot, (IDirect3DDevice8 * d, IDirect3DIndexBuffer8** i, UINT* b),
          (d, i, b))
KEZ_TIMED(SetIndices, SetIndicesSlot, (IDirect3DDevice8 * d, IDirect3DIndexBuffer8* i, UINT b),
          (d, i, b))
KEZ_TIMED(GetVertexShaderConstant, GetVertexShaderConstantSlot,
          (IDirect3DDevice8 * d, DWORD r, void* c, DWORD n), (d, r, c, n))
KEZ_TIMED(GetRenderState, GetRenderStateSlot,
          (IDirect3DDevice8 * d, D3DRENDERSTATETYPE s, DWORD* v), (d, s, v))
KEZ_TIMED(GetTexture, GetTextureSlot, (IDirect3DDevice8 * d, DWORD s, IDirect3DBaseTexture8** t),
          (d, s, t))
KEZ_TIMED(GetTextureStageState, GetTextureStageStateSlot,
          (IDirect3DDevice8 * d, DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD* v), (d, s, t, v))
KEZ_TIMED(GetVertexShader, GetVertexShaderSlot, (IDirect3DDevice8 * d, DWORD* h), (d, h))
KEZ_TIMED(GetStreamSource, GetStreamSourceSlot,
          (IDirect3DDevice8 * d, UINT n, IDirect3DVertexBuffer8** b, UINT* s), (d, n, b, s))
KEZ_TIMED(GetPixelShader, GetPixelShaderSlot, (IDirect3DDevice8 * d, DWORD* h), (d, h))
KEZ_TIMED(Unlock, VertexBufferProbeBase + VertexBufferUnlockSlot, (IDirect3DVertexBuffer8 * b),
          (b))
KEZ_TIMED(IndexUnlock, IndexBufferProbeBase + IndexBufferUnlockSlot, (IDirect3DIndexBuffer8 * b),
          (b))
KEZ_TIMED(TextureUnlockRect, TextureProbeBase + TextureUnlockRectSlot,
          (IDirect3DTexture8 * t, UINT level), (t, level))
#undef KEZ_TIMED

using SurfaceReleaseCall = ULONG(STDMETHODCALLTYPE*)(IDirect3DSurface8*);
SurfaceReleaseCall realSurfaceRelease = nullptr;
// Written out by hand because Release returns a reference count as ULONG, while the macro's
// wrappers return HRESULT. The count is passed on untouched, as callers may look at it.
// SurfaceProbeBase keeps the figure apart from slot 2 of the device.
ULONG STDMETHODCALLTYPE TimedSurfaceRelease(IDirect3DSurface8* s) {
  Probe probe(SurfaceProbeBase + SurfaceReleaseSlot);
  return realSurfaceRelease(s);
}

using StateBlockCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD);
using EndStateBlockCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD*);
using CreateStateBlockCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, D3DSTATEBLOCKTYPE,
                                                         DWORD*);
using CreateTextureCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, UINT, UINT, UINT, DWORD,
                                                      D3DFORMAT, D3DPOOL, IDirect3DTexture8**);
using CreateVertexBufferCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, UINT, DWORD, DWORD,
                                                           D3DPOOL, IDirect3DVertexBuffer8**);
using CreateIndexBufferCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, UINT, DWORD, D3DFORMAT,
                                                          D3DPOOL, IDirect3DIndexBuffer8**);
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
using IndexLockCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DIndexBuffer8*, UINT, UINT, BYTE**,
                                                  DWORD);
using TextureLockRectCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DTexture8*, UINT, D3DLOCKED_RECT*,
                                                        const RECT*, DWORD);
using CreateDeviceCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3D8*, UINT, D3DDEVTYPE, HWND, DWORD,
                                                     D3DPRESENT_PARAMETERS*, IDirect3DDevice8**);
StateBlockCall realApplyStateBlock = nullptr;
StateBlockCall realCaptureStateBlock = nullptr;
StateBlockCall realDeleteStateBlock = nullptr;
EndStateBlockCall realEndStateBlock = nullptr;
CreateStateBlockCall realCreateStateBlock = nullptr;
CreateTextureCall realCreateTexture = nullptr;
CreateVertexBufferCall realCreateVertexBuffer = nullptr;
CreateIndexBufferCall realCreateIndexBuffer = nullptr;
DrawPrimitiveCall realDrawPrimitive = nullptr;
DrawIndexedPrimitiveCall realDrawIndexedPrimitive = nullptr;
DrawPrimitiveUpCall realDrawPrimitiveUp = nullptr;
DrawIndexedPrimitiveUpCall realDrawIndexedPrimitiveUp = nullptr;
LockCall realLock = nullptr;
IndexLockCall realIndexLock = nullptr;
TextureLockRectCall realTextureLockRect = nullptr;
CreateDeviceCall realCreateDevice = nullptr;

HRESULT STDMETHODCALLTYPE CountedApplyStateBlock(IDirect3DDevice8* d, DWORD token) {
  InterlockedIncrement(&applies);
  Probe probe(ApplyStateBlockSlot);
  return realApplyStateBlock(d, token);
}
HRESULT STDMETHODCALLTYPE CountedCaptureStateBlock(IDirect3DDevice8* d, DWORD token) {
  InterlockedIncrement(&captures);
  Probe probe(CaptureStateBlockSlot);
  return realCaptureStateBlock(d, token);
}
HRESULT STDMETHODCALLTYPE CountedDeleteStateBlock(IDirect3DDevice8* d, DWORD token) {
  if (FromLibrary(__builtin_return_address(0))) --libraryResources.stateBlocks;
  Probe probe(DeleteStateBlockSlot);
  return realDeleteStateBlock(d, token);
}
HRESULT STDMETHODCALLTYPE CountedEndStateBlock(IDirect3DDevice8* d, DWORD* token) {
  const bool library = FromLibrary(__builtin_return_address(0));
  Probe probe(EndStateBlockSlot);
  const HRESULT hr = realEndStateBlock(d, token);
  if (library && SUCCEEDED(hr)) ++libraryResources.stateBlocks;
  return hr;
}
HRESULT STDMETHODCALLTYPE CountedCreateStateBlock(IDirect3DDevice8* d, D3DSTATEBLOCKTYPE type,
                                                  DWORD* token) {
  const bool library = FromLibrary(__builtin_return_address(0));
  Probe probe(CreateStateBlockSlot);
  const HRESULT hr = realCreateStateBlock(d, type, token);
  if (library && SUCCEEDED(hr)) ++libraryResources.stateBlocks;
  return hr;
}
HRESULT STDMETHODCALLTYPE CountedCreateTexture(IDirect3DDevice8* d, UINT width, UINT height,
                                               UINT levels, DWORD usage, D3DFORMAT format,
                                               D3DPOOL pool, IDirect3DTexture8** texture) {
  const bool library = FromLibrary(__builtin_return_address(0));
  Probe probe(CreateTextureSlot);
  const HRESULT hr = realCreateTexture(d, width, height, levels, usage, format, pool, texture);
  if (library && SUCCEEDED(hr))
    libraryResources.textureBytes += TextureBytes(width, height, levels, format);
  return hr;
}
HRESULT STDMETHODCALLTYPE CountedCreateVertexBuffer(IDirect3DDevice8* d, UINT length, DWORD usage,
                                                    DWORD fvf, D3DPOOL pool,
                                                    IDirect3DVertexBuffer8** buffer) {
  const bool library = FromLibrary(__builtin_return_address(0));
  Probe probe(CreateVertexBufferSlot);
  const HRESULT hr = realCreateVertexBuffer(d, length, usage, fvf, pool, buffer);
  if (library && SUCCEEDED(hr)) libraryResources.vertexBufferBytes += length;
  return hr;
}
HRESULT STDMETHODCALLTYPE CountedCreateIndexBuffer(IDirect3DDevice8* d, UINT length, DWORD usage,
                                                   D3DFORMAT format, D3DPOOL pool,
                                                   IDirect3DIndexBuffer8** buffer) {
  const bool library = FromLibrary(__builtin_return_address(0));
  Probe probe(CreateIndexBufferSlot);
  const HRESULT hr = realCreateIndexBuffer(d, length, usage, format, pool, buffer);
  if (library && SUCCEEDED(hr)) libraryResources.vertexBufferBytes += length;
  return hr;
}
HRESULT STDMETHODCALLTYPE CountedDrawPrimitive(IDirect3DDevice8* d, D3DPRIMITIVETYPE type,
                                               UINT start, UINT count) {
  InterlockedIncrement(&draws);
  Probe probe(DrawPrimitiveSlot);
  return realDrawPrimitive(d, type, start, count);
}
HRESULT STDMETHODCALLTYPE CountedDrawIndexedPrimitive(IDirect3DDevice8* d, D3DPRIMITIVETYPE type,
                                                      UINT minIndex, UINT vertices, UINT start,
                                                      UINT count) {
  InterlockedIncrement(&draws);
  Probe probe(DrawIndexedPrimitiveSlot);
  return realDrawIndexedPrimitive(d, type, minIndex, vertices, start, count);
}
HRESULT STDMETHODCALLTYPE CountedDrawPrimitiveUp(IDirect3DDevice8* d, D3DPRIMITIVETYPE type,
                                                 UINT count, const void* data, UINT stride) {
  InterlockedIncrement(&draws);
  Probe probe(DrawPrimitiveUpSlot);
  const HRESULT hr = realDrawPrimitiveUp(d, type, count, data, stride);
  CountUpload(hr, static_cast<unsigned long long>(VerticesOf(type, count)) * stride);
  return hr;
}
HRESULT STDMETHODCALLTYPE CountedDrawIndexedPrimitiveUp(IDirect3DDevice8* d,
                                                        D3DPRIMITIVETYPE type, UINT minIndex,
                                                        UINT vertices, UINT count,
                                                        const void* indices, D3DFORMAT format,
                                                        const void* data, UINT stride) {
  InterlockedIncrement(&draws);
  Probe probe(DrawIndexedPrimitiveUpSlot);
  const HRESULT hr = realDrawIndexedPrimitiveUp(d, type, minIndex, vertices, count, indices,
                                                format, data, stride);
  CountUpload(hr, static_cast<unsigned long long>(vertices) * stride);
  CountIndices(hr, static_cast<unsigned long long>(VerticesOf(type, count)) *
                       (format == D3DFMT_INDEX32 ? 4 : 2));
  return hr;
}
using SetVertexShaderConstantCall = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD,
                                                               const void*, DWORD);
SetVertexShaderConstantCall realSetVertexShaderConstant = nullptr;
HRESULT STDMETHODCALLTYPE CountedSetVertexShaderConstant(IDirect3DDevice8* d, DWORD reg,
                                                         const void* constants, DWORD count) {
  Probe probe(SetVertexShaderConstantSlot);
  const HRESULT hr = realSetVertexShaderConstant(d, reg, constants, count);
  CountUpload(hr, static_cast<unsigned long long>(count) * 4 * sizeof(float));
  return hr;
}
HRESULT STDMETHODCALLTYPE CountedLock(IDirect3DVertexBuffer8* b, UINT offset, UINT size,
                                      BYTE** data, DWORD flags) {
  if (flags & D3DLOCK_DISCARD) InterlockedIncrement(&discardLocks);
  else if (flags & D3DLOCK_NOOVERWRITE) InterlockedIncrement(&noOverwriteLocks);
  else InterlockedIncrement(&plainLocks);
  Probe probe(VertexBufferProbeBase + VertexBufferLockSlot);
  const HRESULT hr = realLock(b, offset, size, data, flags);
  D3DVERTEXBUFFER_DESC desc = {};
  if (SUCCEEDED(hr) && size == 0 && SUCCEEDED(b->GetDesc(&desc))) size = desc.Size;
  CountUpload(hr, size);
  return hr;
}

HRESULT STDMETHODCALLTYPE CountedIndexLock(IDirect3DIndexBuffer8* b, UINT offset, UINT size,
                                           BYTE** data, DWORD flags) {
  InterlockedIncrement(&indexLocks);
  Probe probe(IndexBufferProbeBase + IndexBufferLockSlot);
  const HRESULT hr = realIndexLock(b, offset, size, data, flags);
  D3DINDEXBUFFER_DESC desc = {};
  if (SUCCEEDED(hr) && size == 0 && SUCCEEDED(b->GetDesc(&desc))) size = desc.Size;
  CountIndices(hr, size);
  return hr;
}
HRESULT STDMETHODCALLTYPE CountedTextureLockRect(IDirect3DTexture8* t, UINT level,
                                                 D3DLOCKED_RECT* locked, const RECT* area,
                                                 DWORD flags) {
  InterlockedIncrement(&textureLocks);
  Probe probe(TextureProbeBase + TextureLockRectSlot);
  return realTextureLockRect(t, level, locked, area, flags);
}

// Swaps one table entry and hands back the old one through real. False means the page could not be
// made writable, in which case neither the table nor real has been touched. The entry must not
// already hold counted, or the wrapper would end up forwarding to itself.
template <typename Call>
bool Wrap(void** table, int slot, Call counted, Call* real) {
  DWORD previous = 0;
  // Interface tables normally sit in read-only memory, where a plain write would fault.
  if (!VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &previous)) return false;
  *real = reinterpret_cast<Call>(table[slot]);
  // Written after the real entry is saved, because the table is live: a call arriving right after
  // this line must already find something to forward to.
  table[slot] = reinterpret_cast<void*>(counted);
  // Restores the page's former protection. VirtualProtect fails without a place to store the old
  // value, so the same variable serves for both; the former protection is passed by value before
  // it is overwritten.
  VirtualProtect(&table[slot], sizeof(void*), previous, &previous);
  return true;
}

// A COM object begins with a pointer to its function table, so reading the first pointer of the
// object yields the table.
void** TableOf(void* object) { return *reinterpret_cast<void***>(object); }

bool WrapTables(IDirect3DDevice8* device) {
  if (wrapped) return true;
  IDirect3DVertexBuffer8* probe = nullptr;
  if (FAILED(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                        D3DPOOL_DEFAULT, &probe)))
    return false;
  void** buffers = TableOf(probe);
  probe->Release();
  IDirect3DIndexBuffer8* indexProbe = nullptr;
  if (FAILED(device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                       &indexProbe)))
    return false;
  void** indexBuffers = TableOf(indexProbe);
  indexProbe->Release();
  IDirect3DTexture8* textureProbe = nullptr;
  if (FAILED(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textureProbe)))
    return false;
  void** textures = TableOf(textureProbe);
  textureProbe->Release();
  // Every surface of the device shares one table: the back buffer's finds it.
  IDirect3DSurface8* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return false;
  void** surfaces = TableOf(back);
  back->Release();
  void** t = TableOf(device);
  wrapped =
      Wrap(t, ApplyStateBlockSlot, &CountedApplyStateBlock, &realApplyStateBlock) &&
      Wrap(t, CaptureStateBlockSlot, &CountedCaptureStateBlock, &realCaptureStateBlock) &&
      Wrap(t, DeleteStateBlockSlot, &CountedDeleteStateBlock, &realDeleteStateBlock) &&
      Wrap(t, EndStateBlockSlot, &CountedEndStateBlock, &realEndStateBlock) &&
      Wrap(t, CreateStateBlockSlot, &CountedCreateStateBlock, &realCreateStateBlock) &&
      Wrap(t, CreateTextureSlot, &CountedCreateTexture, &realCreateTexture) &&
      Wrap(t, CreateVertexBufferSlot, &CountedCreateVertexBuffer, &realCreateVertexBuffer) &&
      Wrap(t, CreateIndexBufferSlot, &CountedCreateIndexBuffer, &realCreateIndexBuffer) &&
      Wrap(t, DrawPrimitiveSlot, &CountedDrawPrimitive, &realDrawPrimitive) &&
      Wrap(t, DrawIndexedPrimitiveSlot, &CountedDrawIndexedPrimitive, &realDrawIndexedPrimitive) &&
      Wrap(t, DrawPrimitiveUpSlot, &CountedDrawPrimitiveUp, &realDrawPrimitiveUp) &&
      Wrap(t, DrawIndexedPrimitiveUpSlot, &CountedDrawIndexedPrimitiveUp,
           &realDrawIndexedPrimitiveUp) &&
      Wrap(t, SetVertexShaderConstantSlot, &CountedSetVertexShaderConstant,
           &realSetVertexShaderConstant) &&
      Wrap(t, EndSceneSlot, &TimedEndScene, &realEndScene) &&
      Wrap(buffers, VertexBufferLockSlot, &CountedLock, &realLock) &&
      Wrap(indexBuffers, IndexBufferLockSlot, &CountedIndexLock, &realIndexLock) &&
      Wrap(textures, TextureLockRectSlot, &CountedTextureLockRect, &realTextureLockRect);
  if (!wrapped || !timeEveryCall) return wrapped;
  wrapped =
      Wrap(t, GetRenderTargetSlot, &TimedGetRenderTarget, &realGetRenderTarget) &&
      Wrap(t, GetBackBufferSlot, &TimedGetBackBuffer, &realGetBackBuffer) &&
      Wrap(t, SetTransformSlot, &TimedSetTransform, &realSetTransform) &&
      Wrap(t, GetTransformSlot, &TimedGetTransform, &realGetTransform) &&
      Wrap(t, SetViewportSlot, &TimedSetViewport, &realSetViewport) &&
      Wrap(t, SetMaterialSlot, &TimedSetMaterial, &realSetMaterial) &&
      Wrap(t, SetRenderStateSlot, &TimedSetRenderState, &realSetRenderState) &&
      Wrap(t, BeginStateBlockSlot, &TimedBeginStateBlock, &realBeginStateBlock) &&
      Wrap(t, SetTextureSlot, &TimedSetTexture, &realSetTexture) &&
      Wrap(t, SetTextureStageStateSlot, &TimedSetTextureStageState, &realSetTextureStageState) &&
      Wrap(t, SetVertexShaderSlot, &TimedSetVertexShader, &realSetVertexShader) &&
      Wrap(t, GetVertexShaderConstantSlot, &TimedGetVertexShaderConstant,
           &realGetVertexShaderConstant) &&
      Wrap(t, SetStreamSourceSlot, &TimedSetStreamSource, &realSetStreamSource) &&
      Wrap(t, SetPixelShaderSlot, &TimedSetPixelShader, &realSetPixelShader) &&
      Wrap(t, GetViewportSlot, &TimedGetViewport, &realGetViewport) &&
      Wrap(t, GetIndicesSlot, &TimedGetIndices, &realGetIndices) &&
      Wrap(t, SetIndicesSlot, &TimedSetIndices, &realSetIndices) &&
      Wrap(t, GetRenderStateSlot, &TimedGetRenderState, &realGetRenderState) &&
      Wrap(t, GetTextureSlot, &TimedGetTexture, &realGetTexture) &&
      Wrap(t, GetTextureStageStateSlot, &TimedGetTextureStageState, &realGetTextureStageState) &&
      Wrap(t, GetVertexShaderSlot, &TimedGetVertexShader, &realGetVertexShader) &&
      Wrap(t, GetStreamSourceSlot, &TimedGetStreamSource, &realGetStreamSource) &&
      Wrap(t, GetPixelShaderSlot, &TimedGetPixelShader, &realGetPixelShader) &&
      Wrap(buffers, VertexBufferUnlockSlot, &TimedUnlock, &realUnlock) &&
      Wrap(indexBuffers, IndexBufferUnlockSlot, &TimedIndexUnlock, &realIndexUnlock) &&
      Wrap(textures, TextureUnlockRectSlot, &TimedTextureUnlockRect, &realTextureUnlockRect) &&
      Wrap(surfaces, SurfaceReleaseSlot, &TimedSurfaceRelease, &realSurfaceRelease);
  return wrapped;
}

// Forwards first, since the device's table can only be reached once the device exists, and wraps
// it before the caller receives the pointer. The caller gets the result of the creation even if
// the wrapping fails; DeviceCallsCounted tells whether it worked. Further devices find wrapped
// already set.
HRESULT STDMETHODCALLTYPE WrappingCreateDevice(IDirect3D8* d3d, UINT adapter, D3DDEVTYPE type,
                                               HWND window, DWORD behaviour,
                                               D3DPRESENT_PARAMETERS* parameters,
                                               IDirect3DDevice8** device) {
  const HRESULT hr = realCreateDevice(d3d, adapter, type, window, behaviour, parameters, device);
  if (SUCCEEDED(hr) && device && *device) WrapTables(*device);
  return hr;
}

struct SlotName {
  int slot;
  const char* name;
};
constexpr SlotName slotNames[] = {
    {CreateTextureSlot, "CreateTexture"},
    {CreateVertexBufferSlot, "CreateVertexBuffer"},
    {CreateIndexBufferSlot, "CreateIndexBuffer"},
    {GetRenderTargetSlot, "GetRenderTarget"},
    {GetBackBufferSlot, "GetBackBuffer"},
    {EndSceneSlot, "EndScene"},
    {SetTransformSlot, "SetTransform"},
    {GetTransformSlot, "GetTransform"},
    {SetViewportSlot, "SetViewport"},
    {GetViewportSlot, "GetViewport"},
    {GetIndicesSlot, "GetIndices"},
    {SetIndicesSlot, "SetIndices"},
    {SetMaterialSlot, "SetMaterial"},
    {SetRenderStateSlot, "SetRenderState"},
    {GetRenderStateSlot, "GetRenderState"},
    {BeginStateBlockSlot, "BeginStateBlock"},
    {EndStateBlockSlot, "EndStateBlock"},
    {ApplyStateBlockSlot, "ApplyStateBlock"},
    {CaptureStateBlockSlot, "CaptureStateBlock"},
    {DeleteStateBlockSlot, "DeleteStateBlock"},
    {CreateStateBlockSlot, "CreateStateBlock"},
    {GetTextureSlot, "GetTexture"},
    {SetTextureSlot, "SetTexture"},
    {GetTextureStageStateSlot, "GetTextureStageState"},
    {SetTextureStageStateSlot, "SetTextureStageState"},
    {DrawPrimitiveSlot, "DrawPrimitive"},
    {DrawIndexedPrimitiveSlot, "DrawIndexedPrimitive"},
    {DrawPrimitiveUpSlot, "DrawPrimitiveUP"},
    {DrawIndexedPrimitiveUpSlot, "DrawIndexedPrimitiveUP"},
    {SetVertexShaderSlot, "SetVertexShader"},
    {GetVertexShaderSlot, "GetVertexShader"},
    {SetVertexShaderConstantSlot, "SetVertexShaderConstant"},
    {GetVertexShaderConstantSlot, "GetVertexShaderConstant"},
    {SetStreamSourceSlot, "SetStreamSource"},
    {GetStreamSourceSlot, "GetStreamSource"},
    {SetPixelShaderSlot, "SetPixelShader"},
    {GetPixelShaderSlot, "GetPixelShader"},
    {VertexBufferProbeBase + VertexBufferLockSlot, "VertexBuffer.Lock"},
    {VertexBufferProbeBase + VertexBufferUnlockSlot, "VertexBuffer.Unlock"},
    {SurfaceProbeBase + SurfaceReleaseSlot, "Surface.Release"},
    {IndexBufferProbeBase + IndexBufferLockSlot, "IndexBuffer.Lock"},
    {IndexBufferProbeBase + IndexBufferUnlockSlot, "IndexBuffer.Unlock"},
    {TextureProbeBase + TextureLockRectSlot, "Texture.LockRect"},
    {TextureProbeBase + TextureUnlockRectSlot, "Texture.UnlockRect"},
};
}  // namespace

// Makes a temporary IDirect3D8 just to reach the table that later objects of the same class share,
// and replaces CreateDevice there. Call it once: a second pass would save WrappingCreateDevice as
// its own real entry.
bool CountCallsFromDeviceCreation() {
  using Create = IDirect3D8*(WINAPI*)(UINT);
  // The module is not freed afterwards, because the replaced entry lives in its memory and would
  // be lost if it were unloaded. If the module, its export or the object is missing, the function
  // returns false with nothing changed.
  HMODULE d3d8 = LoadLibraryA("d3d8.dll");
  auto create = d3d8 ? reinterpret_cast<Create>(
                           reinterpret_cast<void*>(GetProcAddress(d3d8, "Direct3DCreate8")))
                     : nullptr;
  IDirect3D8* d3d = create ? create(D3D_SDK_VERSION) : nullptr;
  if (!d3d) return false;
  // The result is kept so that the object is released whether or not the entry could be replaced.
  const bool ok = Wrap(TableOf(d3d), CreateDeviceSlot, &WrappingCreateDevice, &realCreateDevice);
  d3d->Release();
  return ok;
}

bool CountDeviceCalls(IDirect3DDevice8* device) { return WrapTables(device); }
void TimeEveryDeviceCall(bool timeEvery) { timeEveryCall = timeEvery; }
bool DeviceCallsCounted() { return wrapped; }

DeviceCallCounts DeviceCallsSoFar() {
  return {draws,      applies,      captures,    discardLocks, noOverwriteLocks,
          plainLocks, indexLocks, textureLocks, uploadBytes, indexBytes};
}

// Adds up the active table's slots below FirstLibraryProbe, leaving out those from there on. After
// UseProbes it reads another table, so two readings are comparable only if the same table was
// active for both.
unsigned long WrappedCallsSoFar() {
  unsigned long calls = 0;
  for (int slot = 0; slot < FirstLibraryProbe; ++slot) calls += probes->calls[slot];
  return calls;
}

DeviceCallCounts operator-(const DeviceCallCounts& a, const DeviceCallCounts& b) {
  return {a.draws - b.draws,
          a.applies - b.applies,
          a.captures - b.captures,
          a.discardLocks - b.discardLocks,
          a.noOverwriteLocks - b.noOverwriteLocks,
          a.plainLocks - b.plainLocks,
          a.indexLocks - b.indexLocks,
          a.textureLocks - b.textureLocks,
          a.uploadBytes - b.uploadBytes,
          a.indexBytes - b.indexBytes};
}

// The reference names the table active at this moment; one kept across UseProbes still points to
// the earlier table.
BenchProbes& ActiveProbes() { return *probes; }
// Null returns to the table held here. Only the pointer is kept, so a table passed in must stay
// alive for as long as wrapped calls can reach it. Figures already gathered are not moved across.
void UseProbes(BenchProbes* table) { probes = table ? table : &ownProbes; }

// Takes the probe index, base included, and searches the rows in order. The text is a literal, so
// the caller need not copy or free it.
const char* DeviceProbeName(int slot) {
  for (const SlotName& s : slotNames)
    if (s.slot == slot) return s.name;
  return nullptr;
}

// Affects later calls only: resources made before the range is set are not added afterwards, and
// totals gathered under an earlier range are kept. A null base or a size of 0 stops the
// attribution.
void AttributeResourcesTo(const void* base, size_t size) {
  libraryBase = static_cast<const BYTE*>(base);
  librarySize = size;
}

// Returns a copy, so a reading kept by the caller does not change as more resources are made.
ResourceFigures LibraryResources() { return libraryResources; }
