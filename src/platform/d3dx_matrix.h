// The four matrix operations of the Direct3D 8 utility library the name tags
// need, in Direct3D's row-vector convention (a point multiplies on the left).
#pragma once
#include <windows.h>
#include <d3d8.h>

D3DMATRIX* D3DXMatrixTranspose(D3DMATRIX* out, const D3DMATRIX* m);
D3DMATRIX* D3DXMatrixScaling(D3DMATRIX* out, float sx, float sy, float sz);
D3DMATRIX* D3DXMatrixTranslation(D3DMATRIX* out, float x, float y, float z);
D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);  // a x b
