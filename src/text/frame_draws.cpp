// The overlay frame's pieces, draws and vertex buffer: see frame_draws.h.
#include "text/frame_draws.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "text/frame_block_states.h"
#include "text/frame_host_values.h"
#include "text/text_vertex_formats.h"
#include "text/world_transforms.h"

namespace {
constexpr PixelBounds kNoPixels = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
// Vertices made before they are copied into the frame's buffer.
constexpr UINT kMadeBytes = 16 * 1024;

struct OpenPiece {
  bool open = false;
  FramePiece piece = {};  // its first quad, and its placement in world space
  FrameDraw draw = {};    // the draw it would start: key, space, bounds, transforms
};

struct Draws {
  TextFont* font = nullptr;
  IDirect3DDevice8* device = nullptr;
  bool parted = false;  // drawn in parts: the buffer holds only the last
  OpenPiece open;
};
Draws draws;

// Whether two bounds may share a pixel: taken out to whole pixels, where
// touching edges count.
bool Overlap(const PixelBounds& a, const PixelBounds& b) {
  return std::floor(a.left) <= std::ceil(b.right) && std::floor(b.left) <= std::ceil(a.right) &&
         std::floor(a.top) <= std::ceil(b.bottom) && std::floor(b.top) <= std::ceil(a.bottom);
}

PixelBounds Union(const PixelBounds& a, const PixelBounds& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Whether quads of `b` may be drawn in draw `a`: same key, and for world text
// the same transforms.
bool SameKind(const FrameDraw& a, const FrameDraw& b) {
  if (!(a.key == b.key) || a.space != b.space || a.space == UnderDevice) return false;
  return a.space == OnScreen ||
         std::memcmp(&a.world, &b.world, 3 * sizeof(D3DMATRIX)) == 0;
}

// Every byte of the buffer from here on is free since it was last discarded.
UINT bufferUsed = 0;

// Where the vertices of each draw not kept go from byte `start` on, each at a
// whole vertex of its stride; the byte after the last.
UINT PlaceVertices(FrameRecord& record, const bool* kept, UINT start) {
  UINT end = start;
  for (UINT i = 0; i < record.drawCount; ++i) {
    if (kept[i]) continue;
    FrameDraw& draw = record.draws[i];
    const UINT stride = draw.key.stride;
    draw.baseVertex = (end + stride - 1) / stride;
    end = (draw.baseVertex + draw.quads * QuadCornerVertices) * stride;
  }
  return end;
}

// Writes the corners of every piece of a draw not kept where its draw's go,
// in the frame's order.
// They are made in a small buffer of the library's own, then copied out a
// run at a time: `out` is write-only, and nothing is read from it.
void WriteVertices(BYTE* out, UINT start, const FrameRecord& record, const bool* kept,
                   const QuadCorners* quads, const GlyphCoords* glyphs) {
  alignas(64) static BYTE made[kMadeBytes];
  UINT madeCount = 0, madeAt = 0;
  UINT at[FrameDrawsAtMost];
  for (UINT i = 0; i < record.drawCount; ++i)
    at[i] = kept[i] ? 0 : record.draws[i].baseVertex * record.draws[i].key.stride - start;
  for (UINT p = 0; p < record.pieceCount; ++p) {
    const FramePiece& piece = record.pieces[p];
    if (kept[piece.draw]) continue;
    const FrameDraw& draw = record.draws[piece.draw];
    const D3DMATRIX* world = piece.placed ? &piece.world : nullptr;
    const UINT bytes = QuadCornerVertices * draw.key.stride;
    for (UINT q = piece.firstQuad; q < piece.firstQuad + piece.quads; ++q) {
      UINT& to = at[piece.draw];
      if (madeCount != 0 && (madeAt + madeCount != to || madeCount + bytes > kMadeBytes)) {
        std::memcpy(out + madeAt, made, madeCount);
        madeCount = 0;
      }
      if (madeCount == 0) madeAt = to;
      const QuadCorners& quad = quads[q];
      BYTE* vertices = made + madeCount;
      if (draw.key.fvf == PanelVertexFormat) WritePanel(vertices, quad);
      else if (draw.key.fvf == WorldVertexFormat) WriteWorldQuad(vertices, glyphs[quad.glyph], quad, world);
      else WriteScreenQuad(vertices, glyphs[quad.glyph], quad);
      madeCount += bytes;
      to += bytes;
    }
  }
  if (madeCount != 0) std::memcpy(out + madeAt, made, madeCount);
}

bool ReadTransforms(IDirect3DDevice8* device, D3DMATRIX (&m)[3]) {
  return SUCCEEDED(device->GetTransform(D3DTS_WORLD, &m[0])) &&
         SUCCEEDED(device->GetTransform(D3DTS_VIEW, &m[1])) &&
         SUCCEEDED(device->GetTransform(D3DTS_PROJECTION, &m[2]));
}

// Sets the transforms that differ from `held` to `wanted`.
void SetTransforms(IDirect3DDevice8* device, const D3DMATRIX* wanted, const D3DMATRIX* held) {
  constexpr D3DTRANSFORMSTATETYPE kStates[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
  for (int i = 0; i < 3; ++i)
    if (std::memcmp(&wanted[i], &held[i], sizeof wanted[i]) != 0)
      SetTextTransform(device, kStates[i], wanted[i]);
}

void Draw(const FrameDraw& draw) {
  IDirect3DDevice8* device = draws.device;
  const FrameDrawKey& key = draw.key;
  if (!UseBlock(device, key.block)) return;
  UseNoPixelShader(device);
  if (!SetFrameDrawSettings(device, key.cullMode, key.smooth != 0, key.fvf != PanelVertexFormat))
    return;
  UseVertexFormat(device, key.fvf);
  UseStream(device, draws.font->frameVertexBuffer, key.stride);
  UseIndices(device, draws.font->quadIndexBuffer, draw.baseVertex);
  D3DMATRIX held[3];
  if (draw.space == InWorld) {
    if (!ReadTransforms(device, held)) return;
    SetTransforms(device, &draw.world, held);
  }
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, draw.quads * QuadCornerVertices, 0,
                               draw.quads * 2);
  if (draw.space == InWorld) SetTransforms(device, held, &draw.world);
}

// Writes the draws of this frame's record the buffer does not hold already,
// and draws them all; false when nothing could be written.
bool DrawRecord(bool mayKeep) {
  FrameRecord& record = ThisFrame();
  if (record.drawCount == 0) return true;
  bool kept[FrameDrawsAtMost] = {};
  const UINT keptCount = mayKeep && bufferUsed != 0 ? FindKeptDraws(kept) : 0;
  if (keptCount < record.drawCount) {
    // Written after what earlier frames wrote, the buffer discarded only
    // when they fill it (or it is new): then nothing of theirs is kept.
    UINT start = bufferUsed;
    DWORD flags = D3DLOCK_NOOVERWRITE;
    UINT end = PlaceVertices(record, kept, start);
    if (start == 0 || end > FrameVertexBufferBytes) {
      std::fill(kept, kept + FrameDrawsAtMost, false);
      start = 0;
      flags = D3DLOCK_DISCARD;
      end = PlaceVertices(record, kept, start);
    }
    IDirect3DVertexBuffer8* vertices = draws.font->frameVertexBuffer;
    BYTE* data = nullptr;
    bufferUsed = 0;  // unknown until written
    if (FAILED(vertices->Lock(start, end - start, &data, flags))) return false;
    if (data) WriteVertices(data, start, record, kept, FrameQuadsNow(), draws.font->glyphs);
    vertices->Unlock();
    if (!data) return false;
    bufferUsed = end;
  }
  for (UINT i = 0; i < record.drawCount; ++i) Draw(record.draws[i]);
  return true;
}

// Draws what is gathered now, and starts the record again from its first
// quad: the frame is drawn in parts.
void DrawPart() {
  DrawRecord(false);
  FrameRecord& record = ThisFrame();
  record.pieceCount = record.drawCount = 0;
  RestartFrameQuads();
  draws.parted = true;
}

// Puts the open piece's quads, from its first, into a draw.
void PlacePiece() {
  OpenPiece& open = draws.open;
  FrameRecord& record = ThisFrame();
  const UINT quads = record.quadCount - open.piece.firstQuad;
  if (quads == 0) return;
  if (record.pieceCount == FramePieces || record.drawCount == FrameDrawsAtMost) {
    // The piece's quads are no piece's yet: they are not drawn with the rest.
    const QuadCorners* first = FrameQuadsNow() + open.piece.firstQuad;
    DrawPart();
    std::memmove(record.quads, first, quads * sizeof *first);
    open.piece.firstQuad = 0;
    record.quadCount = quads;
  }
  FramePiece piece = open.piece;
  piece.quads = quads;
  int joined = -1;
  for (int i = static_cast<int>(record.drawCount) - 1; i >= 0; --i) {
    if (SameKind(record.draws[i], open.draw)) {
      joined = i;
      break;
    }
    if (Overlap(record.draws[i].bounds, open.draw.bounds)) break;
  }
  if (joined < 0) {
    joined = static_cast<int>(record.drawCount++);
    record.draws[joined] = open.draw;
    record.draws[joined].quads = 0;
  }
  FrameDraw& draw = record.draws[joined];
  draw.quads += quads;
  draw.bounds = Union(draw.bounds, open.draw.bounds);
  piece.draw = static_cast<UINT>(joined);
  record.pieces[record.pieceCount++] = piece;
  // Under the device's own transforms it must be drawn before they change.
  if (open.draw.space == UnderDevice) DrawPart();
}
}  // namespace

void ForgetFrameDraws() { bufferUsed = 0; }

void StartFrameDraws(TextFont& font) {
  draws.font = &font;
  draws.device = font.device;
  draws.parted = false;
  draws.open = OpenPiece{};
}

void BeginPiece(const FrameDrawKey& key) {
  OpenPiece& open = draws.open;
  open = OpenPiece{};
  open.open = true;
  open.piece.firstQuad = ThisFrame().quadCount;
  open.draw.key = key;
  open.draw.bounds = kNoPixels;
  if (key.fvf != WorldVertexFormat) return;
  open.draw.bounds = EveryPixel;
  D3DMATRIX now[3];
  if (!ReadTransforms(draws.device, now)) {
    open.draw.space = UnderDevice;
    return;
  }
  open.draw.space = InWorld;
  open.draw.view = now[1];
  open.draw.projection = now[2];
  // Placed in world space when the world matrix allows, as on its own.
  open.piece.placed = IsAffine(now[0]);
  open.piece.world = open.piece.placed ? now[0] : D3DMATRIX{};
  open.draw.world = open.piece.placed ? IdentityWorld : now[0];
}

void AddQuad(const QuadCorners& q) {
  FrameRecord& record = ThisFrame();
  if (record.quadCount == FrameQuads) {
    PlacePiece();
    DrawPart();
    draws.open.piece.firstQuad = 0;
  }
  PutQuads(&q, 1);
  PixelBounds& bounds = draws.open.draw.bounds;
  if (draws.open.draw.space == OnScreen) bounds = Union(bounds, {q.left, q.top, q.right, q.bottom});
}

void AddQuads(const QuadCorners* quads, UINT count, const PixelBounds& bounds) {
  FrameRecord& record = ThisFrame();
  if (count > FrameQuads - record.quadCount) {
    PlacePiece();
    DrawPart();
    draws.open.piece.firstQuad = 0;
  }
  PutQuads(quads, count);
  if (draws.open.draw.space == OnScreen) draws.open.draw.bounds = Union(draws.open.draw.bounds, bounds);
}

PixelBounds PieceBounds() { return draws.open.draw.bounds; }

void EndPiece() {
  if (!draws.open.open) return;
  PlacePiece();
  draws.open.open = false;
}

bool FinishFrameDraws() {
  EndPiece();
  const bool written = DrawRecord(!draws.parted);
  return written && !draws.parted;
}
