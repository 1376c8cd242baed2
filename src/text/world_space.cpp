// World text placed in world space by the library: its corners are moved by
// the device's world matrix (WriteWorldQuad), and the text is drawn with an
// identity world matrix set here. The pixels are those of any text drawn this
// way, and the name tags of a frame, each under its own world matrix, share
// one draw.
#include "text/world_transforms.h"

namespace {
bool settingTransforms = false;
}  // namespace

const D3DMATRIX IdentityWorld = {1.0f, 0.0f, 0.0f, 0.0f,  //
                                 0.0f, 1.0f, 0.0f, 0.0f,  //
                                 0.0f, 0.0f, 1.0f, 0.0f,  //
                                 0.0f, 0.0f, 0.0f, 1.0f};

bool TextSetsTransforms() { return settingTransforms; }

void SetTextTransform(IDirect3DDevice8* device, D3DTRANSFORMSTATETYPE state,
                      const D3DMATRIX& matrix) {
  settingTransforms = true;
  device->SetTransform(state, &matrix);
  settingTransforms = false;
}

bool IsAffine(const D3DMATRIX& m) {
  return m._14 == 0.0f && m._24 == 0.0f && m._34 == 0.0f && m._44 == 1.0f;
}
