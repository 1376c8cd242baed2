// The overlay's frame: one bracket, state set only where it changes, glyph
// runs joined into one draw, and a ring vertex buffer whose unchanged batches
// are drawn again without a lock. See text_frame.h.
//
// The pending run holds quads (corners, colour, glyph), not vertices: the
// vertices are made from them only when the run's quads differ from what the
// same batch held in the previous frame.
#include "text/text_frame.h"

#include <cstring>

#include "text/frame_block_states.h"
#include "text/text_codes.h"
#include "text/text_device.h"
#include "text/text_font.h"

namespace {
// Quads of one draw, at most: all of any one text the overlay draws.
constexpr UINT kRunQuads = 4096;
static_assert(kRunQuads * QuadVertices * LargestVertexBytes <= TextFrameRingBytes,
              "a run fits in the ring");
// Quads one frame lays out: more than every text of the link block and every
// name tag hold. A frame that lays out more still draws every quad, and
// leaves nothing for the next frame to repeat.
constexpr UINT kLaidOutQuads = 16384;
// What the frame's operations were given, kept to tell a repeat.
constexpr UINT kOperationKeyBytes = 32768;
constexpr int kRememberedOperations = 512;
constexpr int kRememberedBatches = 512;  // batches a frame can draw from where they lie

struct FrameState {
  TextFont* font = nullptr;  // the font that opened the frame; null while none is open
  IDirect3DDevice8* device = nullptr;
  // Holds the host's values of what the frame changes; 0 when they were read
  // instead (ReadHostStates, and the three below), to be put back one by one.
  DWORD savedBlock = 0;
  DWORD hostFvf = 0;
  DWORD hostPixelShader = 0;
  IDirect3DVertexBuffer8* hostStream = nullptr;  // a reference of our own until put back
  UINT hostStride = 0;
  // What the device holds, as far as the frame has set it; 0 where it has not.
  DWORD appliedBlock = 0;
  DWORD fvf = 0;
  UINT stride = 0;
  bool pixelShaderSet = false;  // the device holds no pixel shader
  bool streamChanged = false;   // set, or cleared by a draw from memory
  // The pending run: `quads` quads of laidOut from `runStart`, drawn as `key`
  // says; `runRewritten` once any of them differs from what lay there before.
  FrameDrawKey key = {};
  UINT runStart = 0;
  UINT quads = 0;
  bool runRewritten = false;
  UINT quadCursor = 0;  // where the next quad of the frame goes in laidOut
  UINT keyCursor = 0;   // where the next operation's key goes in operationKeys
  int batchIndex = 0;   // batches drawn so far in this frame
  int worldIndex = 0;   // staged world batches drawn so far
  int runIndex = 0;     // screen runs closed so far
  int operationIndex = 0;
  bool inOperation = false;
  // laidOut ran out and started again from its beginning: nothing of this
  // frame is repeated, nor remembered for the next.
  bool overflowed = false;
};
FrameState frame;

// Where the frame's vertices go. A wrap discards the buffer's storage, and
// with it every batch placed before it; `generation` tells them apart.
struct RingState {
  IDirect3DVertexBuffer8* buffer = nullptr;
  UINT cursor = 0;      // bytes in use since the last wrap
  UINT generation = 1;  // 0 marks a batch never placed
};
RingState ring;

// The quads of the frame in the order they are drawn, each run a stretch of
// them. A quad is written only where it differs from what lies there: what
// the previous frame left stays, and a batch that finds its stretch as the
// same batch left it in the previous frame has its vertices in the ring
// already (the buffer is write-only).
QuadCorners laidOut[kLaidOutQuads];

// World text placed in world space (text_device.h), waiting to be drawn in
// one draw: the runs of every world text drawn the same way since the last
// other draw, each with the world matrix it was given. Their vertices are made
// only when the draw needs them.
constexpr UINT kStagedWorldQuads = 2048;
constexpr int kStagedRuns = 64;
struct StagedRun {
  UINT first = 0, quads = 0;  // a stretch of laidOut
  D3DMATRIX world;
};
struct StagedWorld {
  FrameDrawKey key = {};
  UINT quads = 0;
  int runs = 0;
  D3DMATRIX view, projection;  // as the device held them when the text was placed
  bool rewritten = false;  // a run's quads differ from what lay there before
  StagedRun run[kStagedRuns];
};
StagedWorld staged;
// Vertices drawn from memory: the staged world text, or a batch that changed
// since the last frame.
constexpr UINT kMemoryBytes = kStagedWorldQuads * QuadVertices * sizeof(WorldVertex);
alignas(16) BYTE memoryVertices[kMemoryBytes];

// Staged world batch k of the last frame, and where its vertices lie in the
// ring if they were put there. As with the other batches, one that changed is
// drawn from memory and put in the ring once it has stayed the same for a
// frame: name tags that stand still cost no upload, tags that move lock nothing.
constexpr int kRememberedWorldBatches = 4;
struct PlacedWorld {
  StagedWorld batch;  // batch.quads 0: nothing remembered
  UINT generation = 0, offset = 0;  // in the ring; generation 0 while it is not there
};
PlacedWorld placedWorld[kRememberedWorldBatches];
int lastWorldCount = 0;

// Batch k of the last frame: its stretch of laidOut, and where its vertices
// lie in the ring if they were put there. A batch that changed is drawn from
// memory, and put in the ring once it has stayed the same for a frame: text
// that changes frame after frame (a line being typed, the chat box opening)
// locks nothing, and a change costs one lock, in the frame after it.
// A draw's quads: stretches of laidOut, drawn one after the other.
constexpr int kDrawStretches = 8;
struct Stretch {
  UINT first = 0, quads = 0;
};
struct PlacedBatch {
  UINT stride = 0;
  DWORD fvf = 0;
  int stretches = 0;
  Stretch stretch[kDrawStretches];
  UINT generation = 0, offset = 0;  // in the ring; generation 0 while it is not there
};
PlacedBatch placed[kRememberedBatches];
int lastBatchCount = 0;

// Where a screen run's quads may touch the target: the bounds of their
// corners. Quads whose bounds lie more than a pixel apart share no pixel, so
// drawing them in either order gives the same picture.
struct Bounds {
  float left, top, right, bottom;
  bool everywhere;  // a corner that is not a number: anything may be touched
};
constexpr float kBoundsMargin = 1.0f;

bool Apart(const Bounds& a, const Bounds& b) {
  if (a.everywhere || b.everywhere) return false;
  return a.right + kBoundsMargin < b.left || b.right + kBoundsMargin < a.left ||
         a.bottom + kBoundsMargin < b.top || b.bottom + kBoundsMargin < a.top;
}

Bounds Union(const Bounds& a, const Bounds& b) {
  return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
          a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom,
          a.everywhere || b.everywhere};
}

// The bounds of screen run k, kept while its quads stay where they lie, as
// the batches are. Every frame checks them as its run k closes, whether or
// not anything asks for them then, and forgets them when that run's quads are
// not the ones they were made from: what is kept is always the bounds of run
// k as it lies now.
struct RememberedBounds {
  UINT first = 0, quads = 0;  // quads 0: nothing remembered
  Bounds bounds = {};
};
RememberedBounds runBounds[kRememberedBatches];
int lastRunCount = 0;

// Screen runs closed but not drawn yet, in the frame's order. A run drawn the
// same way as an earlier one still waiting joins it, when its quads share no
// pixel with any run between them: the panels of the chat box and the typing
// line are one draw, and the chat lines and the typed text another. World
// text is drawn in its place, after every run before it.
constexpr int kWaitingDraws = 8;
struct WaitingDraw {
  FrameDrawKey key = {};
  int stretches = 0;
  Stretch stretch[kDrawStretches];
  UINT quads = 0;
  bool rewritten = false;  // a quad differs from what lay there before
  int run = -1;            // the run it holds alone, for its remembered bounds; -1 when joined
  bool bounded = false;    // `bounds` known
  Bounds bounds = {};
};
WaitingDraw waiting[kWaitingDraws];
int waitingCount = 0;

// Operation k of the last frame: its arguments and the bytes of its text that
// it read, at `keyAt` in operationKeys, and what that gave: its stretch of
// laidOut, or its extent. Both stretches lie in the frame's order, so an
// operation's stay as they were until an earlier operation of a later frame
// writes past their start.
struct RememberedOperation {
  const TextFont* font = nullptr;  // null: nothing remembered
  UINT keyAt = 0, keyBytes = 0;
  UINT quadsAt = 0, quads = 0;
  TextExtent extent = {};
};
RememberedOperation operations[kRememberedOperations];
BYTE operationKeys[kOperationKeyBytes];
int lastOperationCount = 0;

// Whether `text` begins with the `bytes` bytes that an earlier text's reading
// took. Within a bounded storage every one of them may be read; an unbounded
// text is read only as far as it agrees, which is as far as reading it would go.
bool SameText(const BYTE* earlier, const char* text, size_t bytes, uint64_t storage) {
  if (bytes == 0) return true;
  if (storage != TextUnbounded) return std::memcmp(earlier, text, bytes) == 0;
  for (size_t i = 0; i < bytes; ++i)
    if (earlier[i] != static_cast<BYTE>(text[i])) return false;
  return true;
}

UINT VerticesPerQuad(const FrameDrawKey& key) {
  return key.primitive == D3DPT_TRIANGLESTRIP ? PanelVertices : QuadVertices;
}

// Panels joined in one strip: each after the first is preceded by the last
// corner before it and its own first corner again, four triangles of no area
// that keep every panel's triangles in the order and the winding they have
// drawn alone.
constexpr UINT kStripJoinVertices = 2;

// Vertices of a draw of `quads` quads.
UINT DrawVertices(const FrameDrawKey& key, UINT quads) {
  if (key.primitive != D3DPT_TRIANGLESTRIP) return quads * QuadVertices;
  return quads == 0 ? 0 : quads * (PanelVertices + kStripJoinVertices) - kStripJoinVertices;
}

// Whether the draw's stretches are the first of `earlier`'s (all of them
// when `whole`): their vertices then lie at the start of earlier's.
bool BeginsAsBefore(const PlacedBatch& earlier, const WaitingDraw& draw, bool whole) {
  return earlier.stride == draw.key.stride && earlier.fvf == draw.key.fvf &&
         (whole ? earlier.stretches == draw.stretches : earlier.stretches >= draw.stretches) &&
         std::memcmp(earlier.stretch, draw.stretch, draw.stretches * sizeof(Stretch)) == 0;
}

PlacedBatch Remembered(const WaitingDraw& draw, UINT generation, UINT offset) {
  PlacedBatch made;
  made.stride = draw.key.stride;
  made.fvf = draw.key.fvf;
  made.stretches = draw.stretches;
  std::memcpy(made.stretch, draw.stretch, draw.stretches * sizeof(Stretch));
  made.generation = generation;
  made.offset = offset;
  return made;
}

// The draw's vertices, made from its corners, into `out`.
void WriteDrawVertices(BYTE* out, const WaitingDraw& draw) {
  const FrameDrawKey& key = draw.key;
  const bool strip = key.primitive == D3DPT_TRIANGLESTRIP;
  const UINT step = VerticesPerQuad(key) * key.stride;
  bool first = true;
  for (int s = 0; s < draw.stretches; ++s) {
    for (UINT i = 0; i < draw.stretch[s].quads; ++i) {
      const QuadCorners& q = laidOut[draw.stretch[s].first + i];
      if (strip && !first) {
        // The last corner before, then this panel's first corner twice.
        std::memcpy(out, out - key.stride, key.stride);
        out += key.stride;
        WritePanel(out + key.stride, q);
        std::memcpy(out, out + key.stride, key.stride);
        out += key.stride + step;
      } else {
        if (key.fvf == PanelVertexFormat) WritePanel(out, q);
        else if (key.fvf == WorldVertexFormat)
          WriteWorldQuad(out, frame.font->glyphs[q.glyph], q, nullptr);
        else WriteScreenQuad(out, frame.font->glyphs[q.glyph], q);
        out += step;
      }
      first = false;
    }
  }
}

// Where a run's vertices are drawn from.
enum class Source { Ring, Memory, None };

// Locks `bytes` at the ring's end, `stride` apart, and has `write` fill them:
// with D3DLOCK_NOOVERWRITE, or D3DLOCK_DISCARD when the ring wraps. False
// when the lock fails.
template <class Write>
bool PutInRing(UINT bytes, UINT stride, UINT* offset, Write write) {
  // DrawPrimitive counts its start in whole vertices of the stream's stride.
  UINT start = (ring.cursor + stride - 1) / stride * stride;
  DWORD lockFlags = D3DLOCK_NOOVERWRITE;
  if (start + bytes > TextFrameRingBytes) {
    start = 0;
    lockFlags = D3DLOCK_DISCARD;
    ++ring.generation;
  }
  BYTE* data = nullptr;
  if (FAILED(ring.buffer->Lock(start, bytes, &data, lockFlags))) return false;
  if (data) write(data);
  ring.buffer->Unlock();
  if (!data) return false;
  ring.cursor = start + bytes;
  *offset = start;
  return true;
}

// The draw's vertices: where the same batch of the previous frame (or one
// it begins) left them in the ring; else, for quads the same as in the
// previous frame, written at the ring's end; else, when they fit, in
// memoryVertices. None when the ring could not be locked.
Source Place(const WaitingDraw& draw, UINT* offset) {
  PlacedBatch* earlier =
      frame.batchIndex < kRememberedBatches ? &placed[frame.batchIndex] : nullptr;
  ++frame.batchIndex;
  // Quads that lie as the previous frame left them were laid out the same
  // then: they have stayed the same for a frame, however they were joined.
  const bool unchanged = earlier && !draw.rewritten && !frame.overflowed;
  const bool same = unchanged && BeginsAsBefore(*earlier, draw, true);
  if (same && earlier->generation == ring.generation) {
    *offset = earlier->offset;
    return Source::Ring;
  }
  // The first part of what was drawn together before: a text left alone
  // while the text that joined it changes.
  if (unchanged && earlier->generation == ring.generation &&
      BeginsAsBefore(*earlier, draw, false)) {
    *offset = earlier->offset;
    *earlier = Remembered(draw, earlier->generation, earlier->offset);
    return Source::Ring;
  }
  const UINT bytes = DrawVertices(draw.key, draw.quads) * draw.key.stride;
  if (!unchanged && bytes <= kMemoryBytes) {
    if (earlier) *earlier = Remembered(draw, 0, 0);
    WriteDrawVertices(memoryVertices, draw);
    return Source::Memory;
  }
  // Whatever happens next, the ring does not hold this batch yet.
  if (earlier) *earlier = PlacedBatch{};
  if (!PutInRing(bytes, draw.key.stride, offset,
                 [&](BYTE* data) { WriteDrawVertices(data, draw); }))
    return Source::None;
  if (earlier) *earlier = Remembered(draw, ring.generation, *offset);
  return Source::Ring;
}

// Sets what the key asks for and the device does not hold yet: only the
// states whose values differ (the first block of the frame is applied instead
// where the host's values are captured, not read). False when the device
// refuses the block or will not tell a host's value: the draw is then left
// out. A draw from memory sets no stream.
bool SetDrawState(const FrameDrawKey& key, bool fromRing) {
  IDirect3DDevice8* device = frame.device;
  if (key.block != frame.appliedBlock) {
    if (!UseFrameBlock(device, key.block, frame.appliedBlock == 0)) return false;
    frame.appliedBlock = key.block;
  }
  if (!frame.pixelShaderSet) {
    device->SetPixelShader(0);
    frame.pixelShaderSet = true;
  }
  if (!SetFrameDrawSettings(device, key.cullMode, key.smooth, key.fvf != PanelVertexFormat))
    return false;
  if (key.fvf != frame.fvf) {
    device->SetVertexShader(key.fvf);
    frame.fvf = key.fvf;
  }
  if (fromRing && key.stride != frame.stride) {
    device->SetStreamSource(0, ring.buffer, key.stride);
    frame.stride = key.stride;
    frame.streamChanged = true;
  }
  return true;
}

// Draws `primitives` from where Place (or PlaceStaged) put their vertices.
void DrawFrom(Source source, D3DPRIMITIVETYPE primitive, UINT offset, UINT stride,
              UINT primitives) {
  if (source == Source::Ring) {
    frame.device->DrawPrimitive(primitive, offset / stride, primitives);
  } else {
    frame.device->DrawPrimitiveUP(primitive, primitives, memoryVertices, stride);
    frame.stride = 0;  // a draw from memory leaves no stream set
    frame.streamChanged = true;
  }
}

struct ViewAndProjection {
  D3DMATRIX view, projection;
};

bool ReadViewAndProjection(ViewAndProjection& out) {
  return SUCCEEDED(frame.device->GetTransform(D3DTS_VIEW, &out.view)) &&
         SUCCEEDED(frame.device->GetTransform(D3DTS_PROJECTION, &out.projection));
}

bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The staged world text's vertices, each run's corners moved by its world matrix.
void WriteStagedVertices(BYTE* out) {
  for (int r = 0; r < staged.runs; ++r) {
    const StagedRun& run = staged.run[r];
    for (UINT i = 0; i < run.quads; ++i, out += QuadVertices * sizeof(WorldVertex)) {
      const QuadCorners& q = laidOut[run.first + i];
      WriteWorldQuad(out, frame.font->glyphs[q.glyph], q, &run.world);
    }
  }
}

// Whether the staged world text gives the vertices `earlier` gave, its quads
// being unchanged where they lie. The view and projection are not in them.
bool SameStaged(const StagedWorld& earlier) {
  return earlier.quads == staged.quads && earlier.runs == staged.runs &&
         earlier.key == staged.key &&
         std::memcmp(earlier.run, staged.run, staged.runs * sizeof(StagedRun)) == 0;
}

void Remember(StagedWorld& into) {
  into.key = staged.key;
  into.quads = staged.quads;
  into.runs = staged.runs;
  into.view = staged.view;
  into.projection = staged.projection;
  std::memcpy(into.run, staged.run, staged.runs * sizeof(StagedRun));
}

// Where the staged world text's vertices are drawn from, as Place finds a
// run's; from memory when the ring cannot be locked.
Source PlaceStaged(UINT* offset) {
  PlacedWorld* earlier =
      frame.worldIndex < kRememberedWorldBatches ? &placedWorld[frame.worldIndex] : nullptr;
  ++frame.worldIndex;
  const bool same = earlier && !staged.rewritten && !frame.overflowed && SameStaged(earlier->batch);
  if (same && earlier->generation == ring.generation) {
    *offset = earlier->offset;
    return Source::Ring;
  }
  if (same) {
    const UINT bytes = staged.quads * QuadVertices * sizeof(WorldVertex);
    earlier->generation = 0;
    if (PutInRing(bytes, sizeof(WorldVertex), offset, WriteStagedVertices)) {
      earlier->generation = ring.generation;
      earlier->offset = *offset;
      return Source::Ring;
    }
  } else if (earlier) {
    Remember(earlier->batch);
    earlier->generation = 0;
  }
  // Staged world text always fits in memory.
  WriteStagedVertices(memoryVertices);
  return Source::Memory;
}

// Draws the staged world text with the identity world matrix, and the view
// and projection it was placed under, for the draw; what the device held is
// put back after it.
void DrawStagedWorld() {
  if (staged.quads == 0) return;
  UINT offset = 0;
  const Source source = PlaceStaged(&offset);
  const UINT vertices = staged.quads * QuadVertices;
  staged.quads = 0;
  staged.runs = 0;
  IDirect3DDevice8* device = frame.device;
  D3DMATRIX world;
  ViewAndProjection held;
  if (FAILED(device->GetTransform(D3DTS_WORLD, &world)) || !ReadViewAndProjection(held) ||
      !SetDrawState(staged.key, source == Source::Ring))
    return;
  const bool sameView = SameMatrix(held.view, staged.view);
  const bool sameProjection = SameMatrix(held.projection, staged.projection);
  SetTextTransform(device, D3DTS_WORLD, IdentityWorld);
  if (!sameView) SetTextTransform(device, D3DTS_VIEW, staged.view);
  if (!sameProjection) SetTextTransform(device, D3DTS_PROJECTION, staged.projection);
  DrawFrom(source, D3DPT_TRIANGLELIST, offset, sizeof(WorldVertex), vertices / 3);
  SetTextTransform(device, D3DTS_WORLD, world);
  if (!sameView) SetTextTransform(device, D3DTS_VIEW, held.view);
  if (!sameProjection) SetTextTransform(device, D3DTS_PROJECTION, held.projection);
}

// Stages a world run under the device's matrices; false, with nothing
// staged, when its world matrix is not affine: the run is then drawn from
// the ring under it.
bool StageWorldRun(const FrameDrawKey& key, UINT first, UINT quads, bool rewritten) {
  D3DMATRIX world;
  ViewAndProjection now;
  if (FAILED(frame.device->GetTransform(D3DTS_WORLD, &world)) || !IsAffine(world) ||
      !ReadViewAndProjection(now))
    return false;
  while (quads != 0) {
    if (staged.quads != 0 &&
        (!(staged.key == key) || !SameMatrix(staged.view, now.view) ||
         !SameMatrix(staged.projection, now.projection) || staged.runs == kStagedRuns ||
         staged.quads == kStagedWorldQuads))
      DrawStagedWorld();
    if (staged.quads == 0) {
      staged.key = key;
      staged.view = now.view;
      staged.projection = now.projection;
      staged.rewritten = false;
    }
    const UINT room = kStagedWorldQuads - staged.quads;
    const UINT take = quads < room ? quads : room;
    staged.run[staged.runs++] = {first, take, world};
    staged.quads += take;
    staged.rewritten = staged.rewritten || rewritten;
    first += take;
    quads -= take;
  }
  return true;
}

void Draw(const WaitingDraw& draw) {
  UINT offset = 0;
  const Source source = Place(draw, &offset);
  if (source == Source::None || !SetDrawState(draw.key, source == Source::Ring)) return;
  const UINT vertices = DrawVertices(draw.key, draw.quads);
  const UINT primitives =
      draw.key.primitive == D3DPT_TRIANGLESTRIP ? vertices - 2 : vertices / 3;
  DrawFrom(source, draw.key.primitive, offset, draw.key.stride, primitives);
}

// Draws every waiting run, in order.
void DrawWaiting() {
  for (int i = 0; i < waitingCount; ++i) Draw(waiting[i]);
  waitingCount = 0;
}

Bounds BoundsOfQuads(UINT first, UINT quads) {
  Bounds b = {laidOut[first].left, laidOut[first].top, laidOut[first].right,
              laidOut[first].bottom, false};
  for (UINT i = 0; i < quads; ++i) {
    const QuadCorners& q = laidOut[first + i];
    // Also false for a corner that is not a number.
    if (!(q.left <= q.right && q.top <= q.bottom)) b.everywhere = true;
    if (q.left < b.left) b.left = q.left;
    if (q.top < b.top) b.top = q.top;
    if (q.right > b.right) b.right = q.right;
    if (q.bottom > b.bottom) b.bottom = q.bottom;
  }
  return b;
}

const Bounds& BoundsOf(WaitingDraw& draw) {
  if (draw.bounded) return draw.bounds;
  const Stretch& only = draw.stretch[0];
  RememberedBounds* earlier =
      draw.run >= 0 && draw.run < kRememberedBatches ? &runBounds[draw.run] : nullptr;
  if (earlier && earlier->quads != 0) {
    draw.bounds = earlier->bounds;  // Wait kept them: still the run's own
  } else {
    draw.bounds = BoundsOfQuads(only.first, only.quads);
    if (earlier) *earlier = {only.first, only.quads, draw.bounds};
  }
  draw.bounded = true;
  return draw.bounds;
}

// Joins `run` to the latest waiting draw of its key that no waiting draw
// after it keeps it from: one whose quads may share a pixel with the run's
// would be drawn over by it. False when there is none.
bool JoinWaiting(WaitingDraw& run) {
  for (int i = waitingCount - 1; i >= 0; --i) {
    WaitingDraw& earlier = waiting[i];
    // A run that changed joins only runs that changed too, so that one that
    // did not stays where its vertices lie; and no join grows a draw past
    // what memory holds, so that text changing every frame locks nothing.
    if (earlier.key == run.key && earlier.rewritten == run.rewritten &&
        earlier.stretches < kDrawStretches && earlier.quads + run.quads <= kRunQuads &&
        DrawVertices(run.key, earlier.quads + run.quads) * run.key.stride <= kMemoryBytes) {
      const Bounds joined = Union(BoundsOf(earlier), BoundsOf(run));
      earlier.stretch[earlier.stretches++] = run.stretch[0];
      earlier.quads += run.quads;
      earlier.run = -1;
      earlier.bounds = joined;
      return true;
    }
    if (!Apart(BoundsOf(run), BoundsOf(earlier))) return false;
  }
  return false;
}

// A draw of one run.
WaitingDraw OneRun(const FrameDrawKey& key, UINT first, UINT quads, bool rewritten) {
  WaitingDraw run;
  run.key = key;
  run.stretches = 1;
  run.stretch[0] = {first, quads};
  run.quads = quads;
  run.rewritten = rewritten;
  return run;
}

// Forgets the remembered bounds of `run` unless its quads are those they were
// made from: the same stretch of laidOut, none of them written over since.
void KeepBoundsIfUnchanged(const WaitingDraw& run) {
  if (run.run >= kRememberedBatches) return;
  RememberedBounds& earlier = runBounds[run.run];
  if (run.rewritten || frame.overflowed || earlier.first != run.stretch[0].first ||
      earlier.quads != run.quads)
    earlier = RememberedBounds{};
}

// A screen run waits, joined to an earlier one where it can be.
void Wait(const FrameDrawKey& key, UINT first, UINT quads, bool rewritten) {
  WaitingDraw run = OneRun(key, first, quads, rewritten);
  run.run = frame.runIndex++;
  KeepBoundsIfUnchanged(run);
  if (JoinWaiting(run)) return;
  if (waitingCount == kWaitingDraws) {
    // The first waiting draw comes before everything else that waits.
    Draw(waiting[0]);
    std::memmove(waiting, waiting + 1, (kWaitingDraws - 1) * sizeof(WaitingDraw));
    --waitingCount;
  }
  waiting[waitingCount++] = run;
}

void DrawPending() {
  const UINT quads = frame.quads;
  const UINT first = frame.runStart;
  const bool rewritten = frame.runRewritten;
  frame.quads = 0;
  frame.runStart = frame.quadCursor;
  frame.runRewritten = false;
  if (quads == 0) return;
  const FrameDrawKey& key = frame.key;
  if (key.fvf == WorldVertexFormat) {
    DrawWaiting();  // world text comes after every screen run before it
    if (StageWorldRun(key, first, quads, rewritten)) return;
    DrawStagedWorld();
    Draw(OneRun(key, first, quads, rewritten));  // under the world matrix the device holds now
    return;
  }
  DrawStagedWorld();  // drawn before anything after it
  Wait(key, first, quads, rewritten);
}

// Draws everything laid out and not drawn yet: the pending run, the screen
// runs waiting and the staged world text (of the last two only one holds any).
void DrawEverything() {
  DrawPending();
  DrawWaiting();
  DrawStagedWorld();
}

// Reads the host's values of everything the frame may set but its matrices:
// the blocks' states, the vertex format, the pixel shader and stream 0. The
// frame then sets only what differs from them and puts back only what it
// set. False, with nothing held, when the device will not tell them.
bool ReadHostValues(IDirect3DDevice8* device) {
  if (!ReadHostStates(device)) return false;
  if (FAILED(device->GetVertexShader(&frame.hostFvf)) ||
      FAILED(device->GetPixelShader(&frame.hostPixelShader)) ||
      FAILED(device->GetStreamSource(0, &frame.hostStream, &frame.hostStride))) {
    if (frame.hostStream) frame.hostStream->Release();
    frame.hostStream = nullptr;
    PutBackHostStates(device);  // nothing set yet: only lets go of what it read
    return false;
  }
  frame.fvf = frame.hostFvf;
  frame.pixelShaderSet = frame.hostPixelShader == 0;
  if (frame.hostStream && frame.hostStream == ring.buffer) frame.stride = frame.hostStride;
  return true;
}

void PutBackHostValues() {
  IDirect3DDevice8* device = frame.device;
  PutBackHostStates(device);
  if (frame.fvf != frame.hostFvf) device->SetVertexShader(frame.hostFvf);
  if (frame.pixelShaderSet && frame.hostPixelShader != 0)
    device->SetPixelShader(frame.hostPixelShader);
  if (frame.streamChanged) device->SetStreamSource(0, frame.hostStream, frame.hostStride);
  if (frame.hostStream) frame.hostStream->Release();
  frame.hostStream = nullptr;
}

// Forgets the batches and operations of earlier frames that this one did not
// reach: what lies where they were recorded is no longer theirs.
void ForgetBeyond(int batchCount, int worldCount, int runCount, int operationCount) {
  // A frame may draw more than is remembered: only what is remembered is forgotten.
  batchCount = batchCount < kRememberedBatches ? batchCount : kRememberedBatches;
  worldCount = worldCount < kRememberedWorldBatches ? worldCount : kRememberedWorldBatches;
  runCount = runCount < kRememberedBatches ? runCount : kRememberedBatches;
  for (int k = batchCount; k < lastBatchCount; ++k) placed[k] = PlacedBatch{};
  for (int k = runCount; k < lastRunCount; ++k) runBounds[k] = RememberedBounds{};
  for (int k = worldCount; k < lastWorldCount; ++k) {
    placedWorld[k].batch.quads = 0;
    placedWorld[k].generation = 0;
  }
  for (int k = operationCount; k < lastOperationCount; ++k) operations[k] = RememberedOperation{};
  lastBatchCount = batchCount;
  lastWorldCount = worldCount;
  lastRunCount = runCount;
  lastOperationCount = operationCount;
}
}  // namespace

bool OpenTextFrame(TextFont& font) {
  CloseTextFrame();
  if (!font.device || !font.vertexBuffer || !font.frameVertexBuffer || !font.savedStateBlock ||
      !font.textStateBlock || !font.panelStateBlock)
    return false;
  if (ring.buffer != font.frameVertexBuffer) {
    ForgetTextFrameVertices();
    ring.buffer = font.frameVertexBuffer;
  }
  frame = FrameState{};
  staged.quads = 0;
  staged.runs = 0;
  waitingCount = 0;
  ReadFrameBlockStates(font);
  // Made with the other blocks, for a device that will not tell the host's values.
  if (!font.frameStateBlock) font.frameStateBlock = RecordFrameStateBlock(font);
  if (!ReadHostValues(font.device)) {
    // Without its own block the frame saves the whole state, as every operation does.
    const DWORD savedBlock = font.frameStateBlock ? font.frameStateBlock : font.savedStateBlock;
    // A refused capture leaves in the block the values it was recorded with, or
    // an earlier frame's: putting those back would not give the host its own.
    // No frame opens; each operation then tries its own bracket.
    if (FAILED(font.device->CaptureStateBlock(savedBlock))) return false;
    frame.savedBlock = savedBlock;
  }
  frame.font = &font;
  frame.device = font.device;
  return true;
}

void CloseTextFrame() {
  if (!frame.font) return;
  DrawEverything();
  if (frame.savedBlock == 0) {
    PutBackHostValues();
  } else if (frame.appliedBlock != 0) {
    // Nothing is put back that the frame never changed: it changes nothing
    // before its first block. Should putting it back be refused, nothing else
    // could give the host its state: there is no second saved copy.
    frame.device->ApplyStateBlock(frame.savedBlock);
  }
  if (frame.overflowed) ForgetBeyond(0, 0, 0, 0);
  else ForgetBeyond(frame.batchIndex, frame.worldIndex, frame.runIndex, frame.operationIndex);
  frame.font = nullptr;
}

void ForgetTextFrameVertices() {
  ForgetFrameBlockStates();  // the blocks are made again, perhaps with the same tokens
  ring.buffer = nullptr;
  ring.cursor = 0;
  ++ring.generation;
  lastBatchCount = kRememberedBatches;
  lastWorldCount = kRememberedWorldBatches;
  lastOperationCount = kRememberedOperations;
  lastRunCount = kRememberedBatches;
  ForgetBeyond(0, 0, 0, 0);
}

bool InTextFrame(const TextFont& font) { return frame.font == &font; }

void OpenFrameBatch(GlyphBatch& batch, const FrameDrawKey& key) {
  // A strip is one panel: it never joins a run, nor lets one continue past it.
  if (frame.quads != 0 && (!(key == frame.key) || key.primitive != D3DPT_TRIANGLELIST))
    DrawPending();
  frame.key = key;
  batch.framed = true;
  batch.device = frame.device;
  batch.buffer = nullptr;
  batch.stride = key.stride;
  batch.capacity = kRunQuads * VerticesPerQuad(key);
  batch.locked = false;
  batch.vertices = nullptr;
  batch.count = frame.quads * VerticesPerQuad(key);
}

void AppendFrameQuad(GlyphBatch& batch, const QuadCorners& q) {
  if (frame.quads >= kRunQuads) return;
  if (frame.quadCursor == kLaidOutQuads) {
    // Everything laid out so far is drawn before its quads are written over.
    DrawEverything();
    batch.count = 0;
    frame.overflowed = true;
    frame.quadCursor = frame.runStart = 0;
  }
  QuadCorners& slot = laidOut[frame.quadCursor++];
  if (std::memcmp(&slot, &q, sizeof q) != 0) {
    slot = q;
    frame.runRewritten = true;
  }
  ++frame.quads;
  batch.count += VerticesPerQuad(frame.key);
}

void FlushFrameBatch(GlyphBatch& batch) {
  DrawPending();
  batch.count = 0;
}

namespace {
// Whether `earlier` was given these arguments and this text, its key and
// quads lying where they were left: at or after where this frame's go next.
bool SameOperation(const RememberedOperation& earlier, const FrameOperationArgs& args,
                   const char* text) {
  if (earlier.font != frame.font || earlier.keyAt < frame.keyCursor ||
      earlier.quadsAt < frame.quadCursor)
    return false;
  const BYTE* key = operationKeys + earlier.keyAt;
  // The arguments first: they hold the storage's size, which bounds the text
  // read before.
  return std::memcmp(key, &args, sizeof args) == 0 &&
         SameText(key + sizeof args, text, earlier.keyBytes - sizeof args, args.storage);
}

// Takes the earlier operation's quads and extent, as they lie, for `op`.
void Repeat(FrameOperation& op, RememberedOperation& earlier) {
  frame.inOperation = false;  // nothing is left for the operation to do: it ends here
  op.repeated = true;
  op.extent = earlier.extent;
  if (earlier.keyAt != frame.keyCursor) {
    std::memmove(operationKeys + frame.keyCursor, operationKeys + earlier.keyAt,
                 earlier.keyBytes);
    earlier.keyAt = frame.keyCursor;
  }
  frame.keyCursor += earlier.keyBytes;
  const bool moved = earlier.quadsAt != frame.quadCursor;
  if (moved) {
    std::memmove(laidOut + frame.quadCursor, laidOut + earlier.quadsAt,
                 earlier.quads * sizeof(QuadCorners));
    earlier.quadsAt = frame.quadCursor;
  }
  // Into the run as the operation would append them, a draw each time a run fills.
  for (UINT left = earlier.quads; left != 0;) {
    const UINT take = left < kRunQuads - frame.quads ? left : kRunQuads - frame.quads;
    frame.quadCursor += take;
    frame.quads += take;
    frame.runRewritten = frame.runRewritten || moved;
    left -= take;
    if (frame.quads == kRunQuads) DrawPending();
  }
}

// Writes the operation's key at the key cursor: its arguments, then the bytes
// reading its text takes, copied once. `text` and `storage` then name that
// copy, so that the operation lays out exactly the bytes it is keyed by. A
// text too long for the room left is read where it lies, and not remembered.
void WriteKey(FrameOperation& op, const FrameOperationArgs& args, const char*& text,
              size_t& storage) {
  const UINT room = kOperationKeyBytes - frame.keyCursor;
  if (room < sizeof args) return;
  BYTE* key = operationKeys + frame.keyCursor;
  char* copy = reinterpret_cast<char*>(key + sizeof args);
  const size_t copied = CopyTextRead(copy, room - sizeof args, text, storage);
  if (copied > room - sizeof args) {
    // The copy has run over every key after this one: none of them is kept.
    frame.keyCursor = kOperationKeyBytes;
    return;
  }
  std::memcpy(key, &args, sizeof args);
  op.keyAt = frame.keyCursor;
  op.keyBytes = static_cast<UINT>(sizeof args + copied);
  frame.keyCursor += op.keyBytes;
  text = copy;
  storage = copied;
}
}  // namespace

FrameOperation BeginFrameOperation(const FrameOperationArgs& args, const char*& text,
                                   size_t& storage) {
  FrameOperation op;
  // An operation inside another (a measure inside a draw) is the outer one's.
  if (!frame.font || frame.inOperation) return op;
  frame.inOperation = op.outermost = true;
  if (frame.overflowed || frame.operationIndex >= kRememberedOperations) return op;
  op.index = frame.operationIndex++;
  op.quadsAt = frame.quadCursor;
  RememberedOperation& earlier = operations[op.index];
  if (SameOperation(earlier, args, text)) {
    Repeat(op, earlier);
    return op;
  }
  earlier = RememberedOperation{};  // what it was given then is written over
  WriteKey(op, args, text, storage);
  return op;
}

void EndFrameOperation(const FrameOperation& op, const TextExtent* extent) {
  if (!op.outermost) return;
  frame.inOperation = false;
  if (op.repeated || op.keyBytes == 0 || frame.overflowed) return;
  RememberedOperation& made = operations[op.index];
  made.font = frame.font;
  made.keyAt = op.keyAt;
  made.keyBytes = op.keyBytes;
  made.quadsAt = op.quadsAt;
  made.quads = frame.quadCursor - op.quadsAt;
  if (extent) made.extent = *extent;
}
