// The indices of the overlay frame's quads: see frame_quad_indices.h.
#include "text/frame_quad_indices.h"

#include <cstring>

#include "text/quad_writers.h"

namespace {
// The fill loop in QuadIndices steps through QuadTriangleCorners by this count, so a mismatch
// would read past that table or drop corners.
static_assert(IndicesPerQuad == sizeof QuadTriangleCorners / sizeof QuadTriangleCorners[0]);

WORD indices[QuadIndexQuads * IndicesPerQuad];
bool filled = false;
}  // namespace

// The first call fills the table and later calls return the same storage, which the caller must
// not free. With four corners a quad, quad 2 gets the values of QuadTriangleCorners plus 8.
const WORD* QuadIndices() {
  if (!filled) {
    for (UINT quad = 0; quad < QuadIndexQuads; ++quad)
      for (UINT i = 0; i < IndicesPerQuad; ++i)
        indices[quad * IndicesPerQuad + i] =
            static_cast<WORD>(quad * PieceVerticesPerQuad + QuadTriangleCorners[i]);
    filled = true;
  }
  return indices;
}

IDirect3DIndexBuffer8* MakeQuadIndexBuffer(IDirect3DDevice8* device) {
  IDirect3DIndexBuffer8* buffer = nullptr;
  if (FAILED(device->CreateIndexBuffer(QuadIndexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                       D3DPOOL_DEFAULT, &buffer)))
    return nullptr;
  BYTE* data = nullptr;
  // A lock that succeeds without giving memory counts as a failure too.
  if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
    buffer->Release();
    return nullptr;
  }
  std::memcpy(data, QuadIndices(), QuadIndexBytes);
  buffer->Unlock();
  return buffer;
}
