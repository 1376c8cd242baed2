// The vertices the renderer draws, and the sizes of the buffers they go in.
// Screen text and panels come in screen pixels (pre-transformed); world text
// in the space of the device's transforms.
#pragma once
#include <windows.h>
#include <d3d8.h>

inline constexpr UINT TextVertexBufferBytes = 8400;
inline constexpr DWORD TextVertexBufferUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};
inline constexpr DWORD ScreenVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
inline constexpr float ScreenTextDepth = 0.9f;

// World text is drawn unlit with its colour in each vertex: no light, light
// colour or material source the host leaves can tint it, and a colour escape
// needs no draw of its own.
struct WorldVertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};
inline constexpr DWORD WorldVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
inline constexpr float WorldUnitsPerTextUnit = 0.1f;

struct PanelVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
inline constexpr DWORD PanelVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
inline constexpr float PanelDepth = 0.5f;

static_assert(sizeof(ScreenVertex) == 28);
static_assert(sizeof(WorldVertex) == 24);
static_assert(sizeof(PanelVertex) == 20);
inline constexpr UINT LargestVertexBytes = sizeof(ScreenVertex);
static_assert(LargestVertexBytes >= sizeof(WorldVertex) && LargestVertexBytes >= sizeof(PanelVertex));

// A quad's four corners (quad_writers.h): a panel drawn on its own is their
// strip, and the overlay frame keeps and draws every quad as them, indexed.
// A glyph drawn on its own is two triangles of a list, six vertices.
inline constexpr UINT QuadCornerVertices = 4;
inline constexpr UINT QuadVertices = 6;
inline constexpr UINT PanelVertices = QuadCornerVertices;

// The overlay frame's buffers (frame_draws.h): quads a frame draws from one
// write, more than every section of the overlay full holds, and draws apart.
// A frame of more quads is drawn in parts.
inline constexpr UINT FrameQuads = 6144;
inline constexpr UINT FrameDrawsAtMost = 48;
// Each draw's vertices start at a whole vertex of its stride.
inline constexpr UINT FrameVertexBufferBytes =
    (FrameQuads * QuadCornerVertices + FrameDrawsAtMost) * LargestVertexBytes;
inline constexpr UINT FrameIndexBufferBytes = FrameQuads * QuadVertices * sizeof(WORD);
static_assert(FrameQuads * QuadCornerVertices <= 0x10000, "16-bit indices reach every corner");
