// The four matrix helpers the name tags need. Each writes through a local
// result first, so `out` may be one of the inputs.
#include "platform/d3dx_matrix.h"

namespace {
D3DMATRIX Identity() {
  D3DMATRIX m = {};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}
}  // namespace

D3DMATRIX* D3DXMatrixTranspose(D3DMATRIX* out, const D3DMATRIX* m) {
  D3DMATRIX r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r.m[row][col] = m->m[col][row];
  *out = r;
  return out;
}

D3DMATRIX* D3DXMatrixScaling(D3DMATRIX* out, float sx, float sy, float sz) {
  D3DMATRIX r = Identity();
  r._11 = sx;
  r._22 = sy;
  r._33 = sz;
  *out = r;
  return out;
}

D3DMATRIX* D3DXMatrixTranslation(D3DMATRIX* out, float x, float y, float z) {
  // Row vectors: the offset lives in the last row.
  D3DMATRIX r = Identity();
  r._41 = x;
  r._42 = y;
  r._43 = z;
  *out = r;
  return out;
}

D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
  D3DMATRIX r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a->m[row][k] * b->m[k][col];
      r.m[row][col] = sum;
    }
  *out = r;
  return out;
}
