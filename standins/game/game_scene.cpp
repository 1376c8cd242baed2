#include "game_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game_layout.h"
#include "game_texture_scene.h"

namespace {
// The field order is the one SceneFvf promises, position and then diffuse colour; change both
// together.
struct SceneVertex {
  float x, y, z;
  D3DCOLOR colour;
};
constexpr DWORD SceneFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Positions here are already in pixels, so the device skips the world, view and projection
// matrices for them.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD ScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct Vec3 {
  float x, y, z;
};
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The vector must not have zero length. ViewMatrix meets this as long as Eye and LookAt differ and
// the line between them is not parallel to Up.
Vec3 Normalise(Vec3 a) {
  float length = std::sqrt(Dot(a, a));
  return {a.x / length, a.y / length, a.z / length};
}

constexpr Vec3 Eye = {0.0f, -6.0f, 4.0f};
constexpr Vec3 LookAt = {0.0f, 8.0f, 0.5f};
constexpr Vec3 Up = {0.0f, 0.0f, 1.0f};
constexpr float FieldOfView = 0.7853982f;  // 45 degrees
constexpr float NearPlane = 0.5f, FarPlane = 500.0f;
constexpr float BoxHalfWidth = 0.4f, BoxHalfHeight = 0.9f;

D3DMATRIX Identity() {
  D3DMATRIX m = {};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Left-handed look-at, as Direct3D games build their view.
D3DMATRIX ViewMatrix() {
  Vec3 z = Normalise(Sub(LookAt, Eye));
  Vec3 x = Normalise(Cross(Up, z));
  Vec3 y = Cross(z, x);
  D3DMATRIX m = Identity();
  // The camera's axes stand in the columns because Direct3D multiplies a row vector by the matrix.
  // With the constants above, x comes out as (-1, 0, 0), so a larger world x lands further left on
  // the screen.
  m._11 = x.x; m._12 = y.x; m._13 = z.x;
  m._21 = x.y; m._22 = y.y; m._23 = z.y;
  m._31 = x.z; m._32 = y.z; m._33 = z.z;
  m._41 = -Dot(x, Eye); m._42 = -Dot(y, Eye); m._43 = -Dot(z, Eye);
  return m;
}

D3DMATRIX ProjectionMatrix() {
  float yScale = 1.0f / std::tan(FieldOfView / 2);
  // The multiplication comes first to keep this in floating point: SceneHeight / SceneWidth alone
  // is an integer division and gives 0. Here it is 2.414 * 600 / 800, about 1.811.
  float xScale = yScale * SceneHeight / SceneWidth;
  D3DMATRIX m = {};
  m._11 = xScale;
  m._22 = yScale;
  // With _43 this maps view depth 0.5 to 0 and 500 to 1, after the division by w; _34 copies the
  // view depth into w.
  m._33 = FarPlane / (FarPlane - NearPlane);
  m._34 = 1.0f;
  m._43 = -NearPlane * FarPlane / (FarPlane - NearPlane);
  return m;
}

D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._41 = x; m._42 = y; m._43 = z;
  return m;
}

// Written only in DrawScene's box loop, so it is the matrix of the last box drawn. Before that it
// is the identity, which DrawGround also sets.
D3DMATRIX lastWorld = Identity();

// The states the scene leaves set for the rest of its frame: what a game's
// own last drawing might leave, not what the overlay needs. Back faces culled
// clockwise, the depth test on, fog on, lighting on under a black ambient
// light, alpha blending and testing on, and a texture of the game's own
// modulating stage 0.
struct StateValue {
  const char* name;
  D3DRENDERSTATETYPE state;
  DWORD value;
};
// SetFinalStates sets these and FinalStatesHold checks them, so a new entry is covered by both.
// One that would alter flat drawing must also be reset in SetFlatColourStates, as it lasts into
// the next frame.
const StateValue finalRenderStates[] = {
    {"ZENABLE", D3DRS_ZENABLE, D3DZB_TRUE},
    {"ZWRITEENABLE", D3DRS_ZWRITEENABLE, TRUE},
    {"ZFUNC", D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {"LIGHTING", D3DRS_LIGHTING, TRUE},
    {"AMBIENT", D3DRS_AMBIENT, 0xFF000000},
    {"CULLMODE", D3DRS_CULLMODE, D3DCULL_CW},
    {"ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE, TRUE},
    {"SRCBLEND", D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {"DESTBLEND", D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {"ALPHATESTENABLE", D3DRS_ALPHATESTENABLE, TRUE},
    {"ALPHAREF", D3DRS_ALPHAREF, 0x80},
    {"FOGENABLE", D3DRS_FOGENABLE, TRUE},
    {"FOGCOLOR", D3DRS_FOGCOLOR, SkyColour},
    {"FILLMODE", D3DRS_FILLMODE, D3DFILL_SOLID},
};
struct StageValue {
  const char* name;
  D3DTEXTURESTAGESTATETYPE state;
  DWORD value;
};
const StageValue finalStageStates[] = {
    {"COLOROP", D3DTSS_COLOROP, D3DTOP_MODULATE},
    {"COLORARG1", D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {"COLORARG2", D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {"ALPHAOP", D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {"ALPHAARG1", D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {"ALPHAARG2", D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {"MINFILTER", D3DTSS_MINFILTER, D3DTEXF_LINEAR},
    {"MAGFILTER", D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
};

// The game's own texture, as its last HUD item might leave it bound: a brown
// two-by-two pattern, partly translucent.
IDirect3DTexture8* gameTexture = nullptr;

IDirect3DTexture8* GameTexture(IDirect3DDevice8* device) {
  IDirect3DTexture8*& texture = gameTexture;
  if (texture) return texture;
  if (FAILED(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture)))
    return nullptr;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
    const DWORD texels[2][2] = {{0xFF8C6E4A, 0x805A4632}, {0x805A4632, 0xFF8C6E4A}};
    for (int y = 0; y < 2; ++y)
      std::memcpy(static_cast<char*>(locked.pBits) + y * locked.Pitch, texels[y], sizeof texels[y]);
    texture->UnlockRect(0);
  }
  return texture;
}

void SetFinalStates(IDirect3DDevice8* device) {
  for (const StateValue& s : finalRenderStates) device->SetRenderState(s.state, s.value);
  for (const StageValue& s : finalStageStates) device->SetTextureStageState(0, s.state, s.value);
  device->SetTexture(0, GameTexture(device));
  // The probe square left ScreenFvf set, and FinalStatesHold expects SceneFvf.
  device->SetVertexShader(SceneFvf);
}

void DrawGround(IDirect3DDevice8* device) {
  // The far edge, at y = 400, lies about 395 units deep from the camera, inside the far plane at
  // 500, so clipping does not shorten the ground.
  const float extent = 400.0f;
  SceneVertex quad[4] = {{-extent, -extent, 0, GroundColour}, {-extent, extent, 0, GroundColour},
                         {extent, -extent, 0, GroundColour}, {extent, extent, 0, GroundColour}};
  D3DMATRIX world = Identity();
  device->SetTransform(D3DTS_WORLD, &world);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SceneVertex));
}

// A box around the origin; the world matrix moves it to the ped.
void DrawBox(IDirect3DDevice8* device) {
  const float w = BoxHalfWidth, h = BoxHalfHeight;
  const Vec3 corners[8] = {{-w, -w, -h}, {w, -w, -h}, {w, w, -h}, {-w, w, -h},
                           {-w, -w, h},  {w, -w, h},  {w, w, h},  {-w, w, h}};
  // The faces are not wound alike as seen from outside: bottom and top both run counter-clockwise
  // from above. The box therefore needs culling off, as SetFlatColourStates leaves it.
  const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  SceneVertex triangles[36];
  int n = 0;
  for (int f = 0; f < 6; ++f) {
    // Shade the faces apart so that the box reads as a solid.
    BYTE shade = static_cast<BYTE>(255 - f * 20);
    // Each channel is scaled apart, multiplying before dividing so that the fraction is not lost.
    // For the last face shade is 155, and red 0x60 becomes 96 * 155 / 255 = 58.
    D3DCOLOR c = 0xFF000000 | ((((PlayerBoxColour >> 16) & 0xFF) * shade / 255) << 16) |
                 ((((PlayerBoxColour >> 8) & 0xFF) * shade / 255) << 8) |
                 ((PlayerBoxColour & 0xFF) * shade / 255);
    // Splits the four corners, listed around the face's edge, into two triangles along the
    // diagonal from the first to the third.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k : order) {
      const Vec3& v = corners[faces[f][k]];
      triangles[n++] = {v.x, v.y, v.z, c};
    }
  }
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 12, triangles, sizeof(SceneVertex));
}

void DrawProbeSquare(IDirect3DDevice8* device) {
  // Covers x 740 to 790 and y 540 to 590, wholly inside the 800 by 600 picture. Depth 0 is the
  // nearest value, so the ground and boxes cannot hide it under a less-or-equal test.
  const float left = ProbeX - 25.0f, right = ProbeX + 25.0f;
  const float top = ProbeY - 25.0f, bottom = ProbeY + 25.0f;
  ScreenVertex quad[4] = {{left, bottom, 0.0f, 1.0f, ProbeColour},
                          {left, top, 0.0f, 1.0f, ProbeColour},
                          {right, bottom, 0.0f, 1.0f, ProbeColour},
                          {right, top, 0.0f, 1.0f, ProbeColour}};
  device->SetVertexShader(ScreenFvf);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
}
}  // namespace

void ReleaseGameTexture() {
  if (gameTexture) gameTexture->Release();
  gameTexture = nullptr;
}

// Undoes what SetFinalStates left from the frame before, so it must run before anything flat is
// drawn. It leaves the depth function, depth writes and blend factors as they are.
void SetFlatColourStates(IDirect3DDevice8* device, DWORD zEnable, DWORD fvf) {
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ZENABLE, zEnable);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTexture(0, nullptr);
  device->SetVertexShader(fvf);
}

void DrawScene(IDirect3DDevice8* device, bool textureQuad) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, SkyColour, 1.0f, 0);
  D3DMATRIX projection = ProjectionMatrix();
  D3DMATRIX view = ViewMatrix();
  device->SetTransform(D3DTS_PROJECTION, &projection);
  device->SetTransform(D3DTS_VIEW, &view);

  SetFlatColourStates(device, D3DZB_TRUE, SceneFvf);

  DrawGround(device);
  for (const StandinPlayer& p : standinPlayers) {
    if (p.row == 0) continue;  // the camera is the local player's eyes
    D3DMATRIX world = Translation(p.x, p.y, p.z);
    device->SetTransform(D3DTS_WORLD, &world);
    DrawBox(device);
    lastWorld = world;
  }
  // Drawn in screen coordinates, so it leaves the world matrix that lastWorld records in place.
  if (textureQuad) DrawTextureQuad(device, SceneFvf);
  DrawProbeSquare(device);
  SetFinalStates(device);
}

const D3DMATRIX& LastSceneWorld() { return lastWorld; }

// The result is read from the length written, so the buffer needs room for at least one character
// besides the terminator.
bool FinalStatesHold(IDirect3DDevice8* device, char* mismatches, size_t size) {
  mismatches[0] = '\0';
  size_t used = 0;
  auto note = [&](const char* name) {
    int n = snprintf(mismatches + used, size - used, "%s%s", used ? "," : "", name);
    // snprintf returns the length it wanted, not what fitted, so the sum is clamped. With size 8,
    // "ZENABLE" fills 7 characters, and a further name leaves used at 7 and the text terminated.
    if (n > 0) used = used + n < size ? used + n : size - 1;
  };
  for (const StateValue& s : finalRenderStates) {
    DWORD value = 0;
    device->GetRenderState(s.state, &value);
    if (value != s.value) note(s.name);
  }
  for (const StageValue& s : finalStageStates) {
    DWORD value = 0;
    device->GetTextureStageState(0, s.state, &value);
    if (value != s.value) note(s.name);
  }
  DWORD shader = 0;
  // In Direct3D 8 a vertex format code serves as the shader handle, so it can be compared
  // directly.
  device->GetVertexShader(&shader);
  if (shader != SceneFvf) note("VERTEXSHADER");
  IDirect3DBaseTexture8* texture = nullptr;
  device->GetTexture(0, &texture);
  if (texture != static_cast<IDirect3DBaseTexture8*>(GameTexture(device))) note("TEXTURE");
  // GetTexture added a reference, which has to be given back on every check.
  if (texture) texture->Release();
  D3DMATRIX world, view, expectedView = ViewMatrix();
  device->GetTransform(D3DTS_WORLD, &world);
  device->GetTransform(D3DTS_VIEW, &view);
  // The comparison is bit for bit, with no tolerance: the device should return the very floats it
  // was given. The projection is not compared.
  if (memcmp(&world, &lastWorld, sizeof world) != 0) note("WORLD");
  if (memcmp(&view, &expectedView, sizeof view) != 0) note("VIEW");
  return used == 0;
}

bool ProjectToScreen(float x, float y, float z, float* screenX, float* screenY) {
  D3DMATRIX v = ViewMatrix(), p = ProjectionMatrix();
  float vx = x * v._11 + y * v._21 + z * v._31 + v._41;
  float vy = x * v._12 + y * v._22 + z * v._32 + v._42;
  float vz = x * v._13 + y * v._23 + z * v._33 + v._43;
  // Also keeps the divisions below away from zero, and leaves the outputs untouched. A point
  // beside the picture still returns true, with coordinates outside it; the LookAt point gives
  // (400, 300).
  if (vz <= NearPlane) return false;
  *screenX = (vx * p._11 / vz + 1.0f) * 0.5f * SceneWidth;
  *screenY = (1.0f - vy * p._22 / vz) * 0.5f * SceneHeight;
  return true;
}
