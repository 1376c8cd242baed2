// What the drawing operations share: the vertex formats, the vertex buffer's
// size, the save-and-restore bracket around every call, and a batch of glyph
// quads written into the one vertex buffer.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstddef>
#include <cstdint>

#include "text/text_font.h"


inline constexpr UINT TextVertexBufferBytes = 8400;
inline constexpr DWORD TextVertexBufferUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
// The overlay frame's ring: room for every vertex of a frame with every
// section full (some 840 KB), so that a frame whose text has not changed
// locks nothing.
inline constexpr UINT TextFrameRingBytes = 1024 * 1024;

// The culling each recorded block sets.
inline constexpr DWORD TextBlockCullMode = D3DCULL_CCW;
inline constexpr DWORD PanelBlockCullMode = D3DCULL_NONE;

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

inline constexpr UINT QuadVertices = 6;

// The makers of the device objects, each filling its field of `font` on
// `font.device`; text_device_objects.cpp runs them in its list's order. Only
// the vertex buffer's failure is reported, and it ends the making: no drawing
// operation runs without that buffer. The others leave their field empty.
HRESULT MakeTextVertexBuffer(TextFont& font);
HRESULT MakeFrameRing(TextFont& font);
// A D3DSBT_ALL block holding the device's state as it is now.
HRESULT MakeSavedStateBlock(TextFont& font);
HRESULT RecordTextStateBlock(TextFont& font);
HRESULT RecordPanelStateBlock(TextFont& font);

// A block of every state the overlay frame may change: both recorded blocks'
// states and what each operation sets on top (vertex format, pixel shader,
// stream). Capturing it saves just the host's values of those; 0 when the
// device refuses to record it. Its recorded values are never applied: only
// what a capture put in it.
DWORD RecordFrameStateBlock(const TextFont& font);

// One setting a recorded block makes, as the block leaves it: a render state,
// a state of a texture stage, stage 0's texture, or the viewport (its origin
// at 0, depths 0 to 1, the value its width above its height).
enum class BlockSettingKind : uint32_t { Render, Stage, Texture, Viewport };
struct BlockSetting {
  BlockSettingKind kind;
  DWORD stage;
  DWORD state;
  uint64_t value;
};
inline constexpr size_t MaxBlockSettings = 64;
// The settings of the font's text or panel block, each once (at most
// MaxBlockSettings); 0 for any other token. The viewport is among them only
// while the block is the last of its kind recorded.
size_t RecordedBlockSettings(const TextFont& font, DWORD block, BlockSetting* out);

// Saves the host's whole state, then applies one of the recorded blocks. A
// failure (no saved or recorded block, the capture or the apply refused)
// leaves the host's state as it was: the caller then draws nothing and does
// not close the bracket.
HRESULT OpenStateBracket(TextFont& font, DWORD recordedBlock);
// OpenStateBracket, then what every drawing operation sets on top of its
// block: its vertex format, no pixel shader, the vertex buffer as its stream
// of `stride`, and linear filtering of the atlas for DRAW_SMOOTH.
HRESULT OpenOperationBracket(TextFont& font, DWORD recordedBlock, DWORD fvf, UINT stride,
                             uint32_t drawFlags);
// Puts back the state saved when the bracket opened.
void CloseStateBracket(TextFont& font);

// One call's glyph quads. A failed lock leaves `vertices` null: quads are then
// dropped, never written through it, until the next successful lock. Inside
// the overlay's frame (text_frame.h) the quads go to the frame's batch instead
// of being locked into the vertex buffer.
struct GlyphBatch {
  IDirect3DDevice8* device = nullptr;
  IDirect3DVertexBuffer8* buffer = nullptr;
  UINT stride = 0;
  UINT capacity = 0;  // whole vertices the buffer holds
  bool locked = false;
  BYTE* vertices = nullptr;
  UINT count = 0;     // vertices written since the last lock
  bool framed = false;  // written into the overlay frame's batch
  const D3DMATRIX* world = nullptr;  // what world quads are moved by, if anything
};

// A glyph's cell or a panel, from which its vertices follow: the edges (for
// world text `bottom` is the lower y, where the pen stands), the colour, and
// the glyph, an index into TextFont::glyphs.
struct QuadCorners {
  float left, top, right, bottom;
  D3DCOLOR colour;
  uint32_t glyph;
};
static_assert(sizeof(QuadCorners) == 24, "compared byte for byte: no padding");

// World text is placed in world space by the library whenever the device's
// world matrix is affine (world_space.cpp): its corners are moved by that
// matrix and it is drawn with IdentityWorld set, through SetTextTransform,
// which also puts back the matrices the frame's deferred draw changed. A
// replacement of the device's SetTransform that keeps the host's matrices
// must pass on, and not keep, what is set while TextSetsTransforms() is true.
extern const D3DMATRIX IdentityWorld;
bool TextSetsTransforms();
void SetTextTransform(IDirect3DDevice8* device, D3DTRANSFORMSTATETYPE state,
                      const D3DMATRIX& matrix);
// Whether `m` has no projective part: its last column is (0, 0, 0, 1).
bool IsAffine(const D3DMATRIX& m);

// The vertices of a quad, in the corner order every draw uses: six
// ScreenVertex or WorldVertex (two triangles of a list), or four PanelVertex
// (a strip).
void WriteScreenQuad(BYTE* out, const GlyphCoords& g, const QuadCorners& q);
// A world quad's corners are moved by `world` when it is given (world_space.cpp).
void WriteWorldQuad(BYTE* out, const GlyphCoords& g, const QuadCorners& q, const D3DMATRIX* world);
void WritePanel(BYTE* out, const QuadCorners& q);
inline constexpr UINT PanelVertices = 4;

void OpenBatch(GlyphBatch& batch, IDirect3DDevice8* device, IDirect3DVertexBuffer8* buffer,
               UINT stride);
// Adds a glyph quad of the batch's format: its vertices, or inside the frame
// its corners. Dropped when the lock failed.
void AppendGlyphQuad(GlyphBatch& batch, const GlyphCoords& g, const QuadCorners& q,
                     DWORD vertexFormat);
// After a quad: draws and locks afresh once six more vertices would not fit.
void FlushBatchIfFull(GlyphBatch& batch);
// Unlocks and draws what was written, then locks again, discarding.
void FlushBatch(GlyphBatch& batch);
// Unlocks and draws what was written.
void CloseBatch(GlyphBatch& batch);
// As CloseBatch; inside the frame the glyphs stay pending instead, so that the
// next text drawn the same way joins them in one draw.
void CloseBatchKeepingRun(GlyphBatch& batch);

// How a frame draw is made: the recorded block it needs and the settings each
// operation makes on top of it.
struct FrameDrawKey {
  DWORD block;   // textStateBlock or panelStateBlock
  DWORD fvf;
  UINT stride;
  D3DPRIMITIVETYPE primitive;  // triangle list (glyphs) or strip (a panel)
  DWORD cullMode;  // what the draw culls with: the block's own, or none for DRAW_NO_CULL
  bool smooth;     // linear filtering of the atlas (DRAW_SMOOTH)
  bool operator==(const FrameDrawKey&) const = default;
};

// Whether `font` opened the overlay frame that is open now.
bool InTextFrame(const TextFont& font);
// Starts `batch` in the frame's batch: glyphs of the same key continue the
// pending run, any other key draws that run first.
void OpenFrameBatch(GlyphBatch& batch, const FrameDrawKey& key);
// Adds a quad's corners to the frame batch's run.
void AppendFrameQuad(GlyphBatch& batch, const QuadCorners& q);
// Draws the batch's run now.
void FlushFrameBatch(GlyphBatch& batch);

// Operations inside the frame that give what they gave before. An operation
// (a text drawn or measured) is keyed by what it is given: its arguments and
// the bytes of its text that reading it takes. When the operation at the same
// place in the frame's order had the same key in the previous frame, its
// quads (or its extent) are those it made then, and they are taken as they
// lie instead of being read, measured and laid out again.
struct FrameOperationArgs {
  uint32_t kind;
  uint32_t flags;
  float values[4];  // the position, wrap and colour arguments, by kind
  D3DCOLOR colour;
  uint32_t unused;
  uint64_t storage;  // the text's storage, which bounds what reading it may take
};
static_assert(sizeof(FrameOperationArgs) == 40, "compared byte for byte: no padding");
inline constexpr uint32_t FrameScreenText = 1, FrameWorldText = 2, FrameMeasure = 3;

struct FrameOperation {
  int index = -1;         // -1: not remembered
  bool outermost = false;
  bool repeated = false;  // its quads are in the run and its extent here: nothing is left to do
  UINT quadsAt = 0;
  UINT keyAt = 0, keyBytes = 0;  // its key, written when it began; 0 bytes: none
  TextExtent extent = {};
};

// Starts an operation of the open frame (none open: nothing happens). Called
// after the operation's batch is opened, so that repeated quads join its run.
// An operation that is not repeated has its key written here, with a copy of
// the bytes that reading its text takes, and `text` and `storage` turned to
// that copy: it lays out from the very bytes it is keyed by, whatever the
// text's own storage holds by the time it is read.
FrameOperation BeginFrameOperation(const FrameOperationArgs& args, const char*& text,
                                   size_t& storage);
// Remembers an operation that was not repeated with what it laid out and, for
// a measure, its extent.
void EndFrameOperation(const FrameOperation& op, const TextExtent* extent);
