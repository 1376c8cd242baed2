// Where the overlay frame's batches are drawn from: see frame_batch_places.h.
#include "text/frame_batch_places.h"

#include <cstring>

#include "text/frame_draw_shape.h"
#include "text/frame_ring.h"
#include "text/frame_vertex_writing.h"

namespace {
constexpr int kRememberedBatches = 512;  // batches a frame can draw from where they lie
constexpr int kRememberedWorldBatches = 4;

alignas(16) BYTE memoryVertices[FrameMemoryBytes];

struct PlacedBatch {
  UINT stride = 0;
  DWORD fvf = 0;
  int stretches = 0;
  Stretch stretch[kDrawStretches];
  UINT generation = 0, offset = 0;  // in the ring; generation 0 while it is not there
};
PlacedBatch placed[kRememberedBatches];
int batchIndex = 0;  // batches drawn so far in this frame
int lastBatchCount = 0;

struct PlacedWorld {
  StagedWorld batch;  // batch.quads 0: nothing remembered
  UINT generation = 0, offset = 0;  // in the ring; generation 0 while it is not there
};
PlacedWorld placedWorld[kRememberedWorldBatches];
int worldIndex = 0;  // staged world batches drawn so far in this frame
int lastWorldCount = 0;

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

// Whether the staged world text gives the vertices `earlier` gave, its quads
// being unchanged where they lie. The view and projection are not in them.
bool SameStaged(const StagedWorld& earlier, const StagedWorld& staged) {
  return earlier.quads == staged.quads && earlier.runs == staged.runs &&
         earlier.key == staged.key &&
         std::memcmp(earlier.run, staged.run, staged.runs * sizeof(StagedRun)) == 0;
}

void Remember(StagedWorld& into, const StagedWorld& staged) {
  into.key = staged.key;
  into.quads = staged.quads;
  into.runs = staged.runs;
  into.placedUnder = staged.placedUnder;
  std::memcpy(into.run, staged.run, staged.runs * sizeof(StagedRun));
}
}  // namespace

void StartBatchPlaces() {
  batchIndex = 0;
  worldIndex = 0;
}

Placement PlaceDraw(const WaitingDraw& draw, const GlyphCoords* glyphs, bool overflowed) {
  Placement at;
  PlacedBatch* earlier = batchIndex < kRememberedBatches ? &placed[batchIndex] : nullptr;
  ++batchIndex;
  // Quads that lie as the previous frame left them were laid out the same
  // then: they have stayed the same for a frame, however they were joined.
  const bool unchanged = earlier && !draw.rewritten && !overflowed;
  const bool same = unchanged && BeginsAsBefore(*earlier, draw, true);
  if (same && earlier->generation == RingGeneration()) {
    return {Source::Ring, earlier->offset};
  }
  // The first part of what was drawn together before: a text left alone
  // while the text that joined it changes.
  if (unchanged && earlier->generation == RingGeneration() &&
      BeginsAsBefore(*earlier, draw, false)) {
    at = {Source::Ring, earlier->offset};
    *earlier = Remembered(draw, earlier->generation, earlier->offset);
    return at;
  }
  const UINT bytes = DrawVertices(draw.key, draw.quads) * draw.key.stride;
  if (!unchanged && bytes <= FrameMemoryBytes) {
    if (earlier) *earlier = Remembered(draw, 0, 0);
    WriteDrawVertices(memoryVertices, draw, glyphs);
    return {Source::Memory, 0};
  }
  // Whatever happens next, the ring does not hold this batch yet.
  if (earlier) *earlier = PlacedBatch{};
  if (!PutInRing(bytes, draw.key.stride, &at.offset,
                 [&](BYTE* data) { WriteDrawVertices(data, draw, glyphs); }))
    return {Source::None, 0};
  if (earlier) *earlier = Remembered(draw, RingGeneration(), at.offset);
  at.source = Source::Ring;
  return at;
}

Placement PlaceStaged(const StagedWorld& staged, const GlyphCoords* glyphs, bool overflowed) {
  Placement at;
  PlacedWorld* earlier = worldIndex < kRememberedWorldBatches ? &placedWorld[worldIndex] : nullptr;
  ++worldIndex;
  const bool same = earlier && !staged.rewritten && !overflowed && SameStaged(earlier->batch, staged);
  if (same && earlier->generation == RingGeneration()) return {Source::Ring, earlier->offset};
  if (same) {
    const UINT bytes = staged.quads * QuadVertices * sizeof(WorldVertex);
    earlier->generation = 0;
    if (PutInRing(bytes, sizeof(WorldVertex), &at.offset,
                  [&](BYTE* data) { WriteStagedVertices(data, staged, glyphs); })) {
      earlier->generation = RingGeneration();
      earlier->offset = at.offset;
      at.source = Source::Ring;
      return at;
    }
  } else if (earlier) {
    Remember(earlier->batch, staged);
    earlier->generation = 0;
  }
  // Staged world text always fits in memory.
  WriteStagedVertices(memoryVertices, staged, glyphs);
  return {Source::Memory, 0};
}

const BYTE* PlacedInMemory() { return memoryVertices; }

void EndBatchPlaces(bool overflowed) {
  // A frame may draw more than is remembered: only what is remembered is forgotten.
  int batchCount = overflowed ? 0 : batchIndex;
  int worldCount = overflowed ? 0 : worldIndex;
  batchCount = batchCount < kRememberedBatches ? batchCount : kRememberedBatches;
  worldCount = worldCount < kRememberedWorldBatches ? worldCount : kRememberedWorldBatches;
  for (int k = batchCount; k < lastBatchCount; ++k) placed[k] = PlacedBatch{};
  for (int k = worldCount; k < lastWorldCount; ++k) {
    placedWorld[k].batch.quads = 0;
    placedWorld[k].generation = 0;
  }
  lastBatchCount = batchCount;
  lastWorldCount = worldCount;
}

void ForgetBatchPlaces() {
  lastBatchCount = kRememberedBatches;
  lastWorldCount = kRememberedWorldBatches;
  EndBatchPlaces(true);
}
