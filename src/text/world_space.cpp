// World text placed in world space by the library: its corners are moved by
// the device's world matrix here, and the text is drawn with an identity
// world matrix. The pixels are those of any text drawn this way, and the name
// tags of a frame, each under its own world matrix, share one draw.
#include <cstring>

#include "text/text_device.h"

namespace {
bool settingTransforms = false;

struct WorldPoint {
  float x, y, z;
};

// A point of the text's plane (z 0) moved by an affine matrix.
WorldPoint Moved(const D3DMATRIX& m, float x, float y) {
  return {x * m._11 + y * m._21 + m._41, x * m._12 + y * m._22 + m._42,
          x * m._13 + y * m._23 + m._43};
}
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

void WriteWorldQuad(BYTE* out, const GlyphCoords& g, const QuadCorners& q,
                    const D3DMATRIX* world) {
  WorldPoint leftBottom = {q.left, q.bottom, 0.0f}, leftTop = {q.left, q.top, 0.0f};
  WorldPoint rightBottom = {q.right, q.bottom, 0.0f}, rightTop = {q.right, q.top, 0.0f};
  if (world) {
    leftBottom = Moved(*world, q.left, q.bottom);
    leftTop = Moved(*world, q.left, q.top);
    rightBottom = Moved(*world, q.right, q.bottom);
    rightTop = Moved(*world, q.right, q.top);
  }
  const WorldVertex corners[QuadVertices] = {
      {leftBottom.x, leftBottom.y, leftBottom.z, q.colour, g.left, g.bottom},
      {leftTop.x, leftTop.y, leftTop.z, q.colour, g.left, g.top},
      {rightBottom.x, rightBottom.y, rightBottom.z, q.colour, g.right, g.bottom},
      {rightTop.x, rightTop.y, rightTop.z, q.colour, g.right, g.top},
      {rightBottom.x, rightBottom.y, rightBottom.z, q.colour, g.right, g.bottom},
      {leftTop.x, leftTop.y, leftTop.z, q.colour, g.left, g.top},
  };
  std::memcpy(out, corners, sizeof corners);
}
