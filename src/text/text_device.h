// What the drawing operations share: the vertex formats, the vertex buffer's
// size, the save-and-restore bracket around every call, and a batch of glyph
// quads written into the one vertex buffer.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstdint>

class TextFont;

inline constexpr UINT TextVertexBufferBytes = 8400;
inline constexpr DWORD TextVertexBufferUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};
inline constexpr DWORD ScreenVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
inline constexpr float ScreenTextDepth = 0.9f;

struct WorldVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
inline constexpr DWORD WorldVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
inline constexpr float WorldUnitsPerTextUnit = 0.1f;

struct PanelVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
inline constexpr DWORD PanelVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
inline constexpr float PanelDepth = 0.5f;

static_assert(sizeof(ScreenVertex) == 28);
static_assert(sizeof(WorldVertex) == 32);
static_assert(sizeof(PanelVertex) == 20);

inline constexpr UINT QuadVertices = 6;

// Saves the host's whole state, then applies one of the recorded blocks.
void OpenStateBracket(TextFont& font, DWORD recordedBlock);
// Puts back the state saved when the bracket opened.
void CloseStateBracket(TextFont& font);

// One call's glyph quads. A failed lock leaves `vertices` null: quads are then
// dropped, never written through it, until the next successful lock.
struct GlyphBatch {
  IDirect3DDevice8* device = nullptr;
  IDirect3DVertexBuffer8* buffer = nullptr;
  UINT stride = 0;
  UINT capacity = 0;  // whole vertices the buffer holds
  bool locked = false;
  BYTE* vertices = nullptr;
  UINT count = 0;     // vertices written since the last lock
};

void OpenBatch(GlyphBatch& batch, IDirect3DDevice8* device, IDirect3DVertexBuffer8* buffer,
               UINT stride);
// Room for the next vertex of a quad, or null when the lock failed.
BYTE* NextVertex(GlyphBatch& batch);
// After a quad: draws and locks afresh once six more vertices would not fit.
void FlushBatchIfFull(GlyphBatch& batch);
// Unlocks and draws what was written, then locks again, discarding.
void FlushBatch(GlyphBatch& batch);
// Unlocks and draws what was written.
void CloseBatch(GlyphBatch& batch);
