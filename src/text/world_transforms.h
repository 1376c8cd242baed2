// World text placed in world space by the library (world_space.cpp).
//
// World text is placed in world space whenever the device's world matrix is
// affine: its corners are moved by that matrix (WriteWorldQuad) and it is
// drawn with IdentityWorld set, through SetTextTransform, which also puts
// back the matrices the frame's deferred draw changed. A replacement of the
// device's SetTransform that keeps the host's matrices must pass on, and not
// keep, what is set while TextSetsTransforms() is true.
//
// Buys: inside the overlay frame, every name tag of a frame in one draw, not
// one draw (and a world matrix set) a tag.
#pragma once
#include <windows.h>
#include <d3d8.h>

extern const D3DMATRIX IdentityWorld;
bool TextSetsTransforms();
void SetTextTransform(IDirect3DDevice8* device, D3DTRANSFORMSTATETYPE state,
                      const D3DMATRIX& matrix);
// Whether `m` has no projective part: its last column is (0, 0, 0, 1).
bool IsAffine(const D3DMATRIX& m);
