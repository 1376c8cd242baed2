// Where the overlay frame's batches are drawn from: see frame_batch_places.h.
#include "text/frame_batch_places.h"

#include <cstring>

#include "text/content_hash.h"
#include "text/frame_draw_shape.h"
#include "text/frame_quads.h"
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
  uint64_t hash = 0;  // of its content (ContentOf)
};
PlacedBatch placed[kRememberedBatches];

// A draw of the last frame found by its content, wherever it came in that
// frame's order: its hash, its quads (stretches of the last frame's), and
// where its vertices lie in the ring if they were put there.
struct ContentPlace {
  uint64_t hash = 0;
  FrameDrawKey key = {};
  int stretches = 0;
  Stretch stretch[kDrawStretches];
  UINT quads = 0;
  UINT generation = 0, offset = 0;  // generation 0 while it is not in the ring
};
// Slots of the table the last frame's draws are found in: a power of two,
// twice the draws remembered.
constexpr UINT kContentSlots = 2 * kRememberedBatches;
static_assert((kContentSlots & (kContentSlots - 1)) == 0);
ContentPlace contents[2][kRememberedBatches];  // this frame's and the last frame's, in turn
int contentCount[2] = {0, 0};
int currentContents = 0;
int16_t contentTable[kContentSlots];  // 1 + an index into the last frame's; 0: empty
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

// The hash of what the draw's vertices are made from: how they are laid
// out, and its quads in order.
uint64_t ContentOf(const WaitingDraw& draw) {
  const DWORD shape[3] = {draw.key.fvf, draw.key.stride, static_cast<DWORD>(draw.key.primitive)};
  uint64_t hash = HashBytes(ContentHashStart, shape, sizeof shape);
  for (int s = 0; s < draw.stretches; ++s)
    hash = HashBytes(hash, LaidOutQuads(draw.stretch[s].first),
                     draw.stretch[s].quads * sizeof(QuadCorners));
  return hash;
}

// Whether this frame's quads of `draw` are the last frame's of `earlier`, one
// by one, however either is cut into stretches.
bool SameQuads(const WaitingDraw& draw, const ContentPlace& earlier) {
  if (earlier.quads != draw.quads) return false;
  int a = 0, b = 0;
  UINT atA = 0, atB = 0;  // quads already compared in stretch a of draw, b of earlier
  for (UINT left = draw.quads; left != 0;) {
    const Stretch& sa = draw.stretch[a];
    const Stretch& sb = earlier.stretch[b];
    UINT n = sa.quads - atA < sb.quads - atB ? sa.quads - atA : sb.quads - atB;
    if (n != 0 && std::memcmp(LaidOutQuads(sa.first + atA), LastFrameQuads(sb.first + atB),
                              n * sizeof(QuadCorners)) != 0)
      return false;
    atA += n;
    atB += n;
    left -= n;
    if (atA == sa.quads) ++a, atA = 0;
    if (atB == sb.quads) ++b, atB = 0;
  }
  return true;
}

const ContentPlace* FindContent(const WaitingDraw& draw, uint64_t hash) {
  const int last = currentContents ^ 1;
  for (UINT slot = static_cast<UINT>(hash) & (kContentSlots - 1); contentTable[slot] != 0;
       slot = (slot + 1) & (kContentSlots - 1)) {
    const ContentPlace& earlier = contents[last][contentTable[slot] - 1];
    if (earlier.hash == hash && earlier.key.fvf == draw.key.fvf &&
        earlier.key.stride == draw.key.stride && earlier.key.primitive == draw.key.primitive &&
        SameQuads(draw, earlier))
      return &earlier;
  }
  return nullptr;
}

// Remembers this frame's draw by its content, for the next frame to find.
void RememberContent(const WaitingDraw& draw, uint64_t hash, UINT generation, UINT offset) {
  int& count = contentCount[currentContents];
  if (count == kRememberedBatches) return;
  ContentPlace& made = contents[currentContents][count++];
  made.hash = hash;
  made.key = draw.key;
  made.stretches = draw.stretches;
  std::memcpy(made.stretch, draw.stretch, draw.stretches * sizeof(Stretch));
  made.quads = draw.quads;
  made.generation = generation;
  made.offset = offset;
}

void FillContentTable() {
  std::memset(contentTable, 0, sizeof contentTable);
  const int which = currentContents;
  for (int i = 0; i < contentCount[which]; ++i) {
    UINT slot = static_cast<UINT>(contents[which][i].hash) & (kContentSlots - 1);
    while (contentTable[slot] != 0) slot = (slot + 1) & (kContentSlots - 1);
    contentTable[slot] = static_cast<int16_t>(i + 1);
  }
}

PlacedBatch Remembered(const WaitingDraw& draw, UINT generation, UINT offset, uint64_t hash) {
  PlacedBatch made;
  made.stride = draw.key.stride;
  made.fvf = draw.key.fvf;
  made.stretches = draw.stretches;
  std::memcpy(made.stretch, draw.stretch, draw.stretches * sizeof(Stretch));
  made.generation = generation;
  made.offset = offset;
  made.hash = hash;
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
  currentContents ^= 1;
  contentCount[currentContents] = 0;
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
    RememberContent(draw, earlier->hash, earlier->generation, earlier->offset);
    return {Source::Ring, earlier->offset};
  }
  const uint64_t hash = ContentOf(draw);
  // The first part of what was drawn together before: a text left alone
  // while the text that joined it changes.
  if (unchanged && earlier->generation == RingGeneration() &&
      BeginsAsBefore(*earlier, draw, false)) {
    at = {Source::Ring, earlier->offset};
    *earlier = Remembered(draw, earlier->generation, earlier->offset, hash);
    RememberContent(draw, hash, earlier->generation, at.offset);
    return at;
  }
  // The same quads drawn the same way in the last frame, wherever they came
  // in its order: the texts before them grew or shrank.
  const ContentPlace* seen = overflowed ? nullptr : FindContent(draw, hash);
  if (seen && seen->generation == RingGeneration()) {
    at = {Source::Ring, seen->offset};
    if (earlier) *earlier = Remembered(draw, seen->generation, seen->offset, hash);
    RememberContent(draw, hash, seen->generation, seen->offset);
    return at;
  }
  const bool stayed = unchanged || seen;
  const UINT bytes = DrawVertices(draw.key, draw.quads) * draw.key.stride;
  if (!stayed && bytes <= FrameMemoryBytes) {
    if (earlier) *earlier = Remembered(draw, 0, 0, hash);
    RememberContent(draw, hash, 0, 0);
    WriteDrawVertices(memoryVertices, draw, glyphs);
    return {Source::Memory, 0};
  }
  // Whatever happens next, the ring does not hold this batch yet.
  if (earlier) *earlier = PlacedBatch{};
  if (!PutInRing(bytes, draw.key.stride, &at.offset,
                 [&](BYTE* data) { WriteDrawVertices(data, draw, glyphs); }))
    return {Source::None, 0};
  if (earlier) *earlier = Remembered(draw, RingGeneration(), at.offset, hash);
  RememberContent(draw, hash, RingGeneration(), at.offset);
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
  if (overflowed) contentCount[currentContents] = 0;
  FillContentTable();
}

void ForgetBatchPlaces() {
  contentCount[0] = contentCount[1] = 0;
  lastBatchCount = kRememberedBatches;
  lastWorldCount = kRememberedWorldBatches;
  EndBatchPlaces(true);
}
