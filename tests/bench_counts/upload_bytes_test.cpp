// What the benchmark's device wrappers count as vertex and index bytes
// handed to the device, on a real device: each vertex-buffer lock's size (the
// whole buffer's when it asks for 0), the vertices of each draw from memory,
// their count from the primitive type, times their stride, and the vertex
// shader constants set; each index-buffer lock's size and the indices of each
// indexed draw from memory; and the locks of index buffers and textures.
#include <gtest/gtest.h>

#include <functional>

#include "../../standins/game/game_call_counts.h"
#include "device_fixture.h"

namespace {
struct Vertex {
  float x, y, z, rhw;
  DWORD colour;
};
constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr UINT kStride = sizeof(Vertex);
constexpr UINT kRingBytes = 4096;
constexpr UINT kManagedBytes = 1000;
constexpr UINT kIndexBytes = 600;

class UploadBytes : public DeviceTest {};

TEST_F(UploadBytes, CountEveryLockedByteAndEveryVertexAndIndexDrawnFromMemory) {
  TimeEveryDeviceCall(false);
  ASSERT_TRUE(CountDeviceCalls(device));
  IDirect3DVertexBuffer8* ring = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(kRingBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                       kVertexFormat, D3DPOOL_DEFAULT, &ring),
            D3D_OK);
  IDirect3DVertexBuffer8* managed = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(kManagedBytes, 0, 0, D3DPOOL_MANAGED, &managed), D3D_OK);
  IDirect3DIndexBuffer8* indexBuffer = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(kIndexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                      D3DPOOL_MANAGED, &indexBuffer),
            D3D_OK);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);

  Vertex vertices[12] = {};
  for (UINT i = 0; i < 12; ++i) vertices[i] = {10.0f * i, 20.0f * (i % 2), 0.5f, 1.0f, 0xFFFFFFFF};
  const WORD indices[6] = {0, 1, 2, 2, 1, 3};
  const DWORD wideIndices[6] = {0, 1, 2, 2, 1, 3};
  auto lockIndices = [&](UINT offset, UINT size) {
    BYTE* data = nullptr;
    if (SUCCEEDED(indexBuffer->Lock(offset, size, &data, 0))) indexBuffer->Unlock();
  };
  auto lock = [](IDirect3DVertexBuffer8* buffer, UINT offset, UINT size, DWORD flags) {
    BYTE* data = nullptr;
    if (SUCCEEDED(buffer->Lock(offset, size, &data, flags))) buffer->Unlock();
  };
  auto draw = [&](D3DPRIMITIVETYPE type, UINT primitives) {
    device->DrawPrimitiveUP(type, primitives, vertices, kStride);
  };
  struct Case {
    const char* name;
    std::function<void()> call;
    LONG64 bytes;
    LONG64 indexBytes = 0;
    LONG indexLocks = 0;
    LONG textureLocks = 0;
  };
  const Case cases[] = {
      {"discarding lock of 0 bytes: the whole buffer", [&] { lock(ring, 0, 0, D3DLOCK_DISCARD); },
       kRingBytes},
      {"no-overwrite lock of a part", [&] { lock(ring, 256, 512, D3DLOCK_NOOVERWRITE); }, 512},
      {"plain lock of 0 bytes: the whole buffer", [&] { lock(managed, 0, 0, 0); }, kManagedBytes},
      {"plain lock of a part", [&] { lock(managed, 100, 60, 0); }, 60},
      {"triangle list", [&] { draw(D3DPT_TRIANGLELIST, 3); }, 9 * kStride},
      {"triangle strip", [&] { draw(D3DPT_TRIANGLESTRIP, 4); }, 6 * kStride},
      {"triangle fan", [&] { draw(D3DPT_TRIANGLEFAN, 3); }, 5 * kStride},
      {"line list", [&] { draw(D3DPT_LINELIST, 5); }, 10 * kStride},
      {"line strip", [&] { draw(D3DPT_LINESTRIP, 7); }, 8 * kStride},
      {"point list", [&] { draw(D3DPT_POINTLIST, 11); }, 11 * kStride},
      {"indexed draw: the vertices it names, and its indices",
       [&] {
         device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16,
                                        vertices, kStride);
       },
       4 * kStride, 6 * sizeof(WORD)},
      {"indexed draw of 32-bit indices, a strip",
       [&] {
         device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, 2, wideIndices,
                                        D3DFMT_INDEX32, vertices, kStride);
       },
       4 * kStride, 4 * sizeof(DWORD)},
      {"index-buffer lock of 0 bytes: the whole buffer", [&] { lockIndices(0, 0); }, 0,
       kIndexBytes, 1},
      {"index-buffer lock of a part", [&] { lockIndices(100, 40); }, 0, 40, 1},
      {"texture lock: counted, no bytes",
       [&] {
         D3DLOCKED_RECT locked;
         if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) texture->UnlockRect(0);
       },
       0, 0, 0, 1},
      {"vertex shader constants: 16 bytes a register",
       [&] {
         const float constants[5][4] = {{0.25f, 0.5f, 0.75f, 1.0f}};
         device->SetVertexShaderConstant(2, constants, 5);
       },
       5 * 16},
      {"vertex shader constants past the last register: refused, nothing",
       [&] {
         const float constant[4] = {0.5f, 0.5f, 0.5f, 0.5f};
         device->SetVertexShaderConstant(100000, constant, 1);
       },
       0},
      {"draw from a vertex buffer: nothing new",
       [&] {
         device->SetStreamSource(0, ring, kStride);
         device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
       },
       0},
  };
  BeginFrame();
  device->SetVertexShader(kVertexFormat);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceCallCounts before = DeviceCallsSoFar();
    c.call();
    const DeviceCallCounts added = DeviceCallsSoFar() - before;
    EXPECT_EQ(added.uploadBytes, c.bytes);
    EXPECT_EQ(added.indexBytes, c.indexBytes);
    EXPECT_EQ(added.indexLocks, c.indexLocks);
    EXPECT_EQ(added.textureLocks, c.textureLocks);
  }
  device->SetStreamSource(0, nullptr, 0);
  EndFrame();
  ring->Release();
  managed->Release();
  indexBuffer->Release();
  texture->Release();
}
}  // namespace
