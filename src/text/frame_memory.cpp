// The overlay frame's two records: see frame_memory.h.
#include "text/frame_memory.h"

#include <cstring>
#include <utility>

#include "text/content_hash.h"
#include "text/text_codes.h"

namespace {
QuadCorners quadSets[2][FrameQuads];
FrameRecord records[2];  // their quads given by the first frame: zero until then, not stored in the image
FrameRecord* thisFrame = &records[0];
FrameRecord* lastFrame = &records[1];
bool lastComplete = false;
// This frame's quads so far are the last frame's first ones, not copied.
bool mirroring = false;
// The font the last record was made with: a frame of another font finds nothing in it.
const TextFont* recordFont = nullptr;

void Empty(FrameRecord& record) {
  record.quadCount = record.opCount = record.keyBytes = record.pieceCount = record.drawCount = 0;
}

// Compares byte by byte, stopping at the first that differs: the text may end
// sooner than the key, and nothing past its end is read.
bool SameBytes(const char* text, const char* key, UINT count) {
  for (UINT i = 0; i < count; ++i)
    if (text[i] != key[i]) return false;
  return true;
}

bool SameArgs(const FrameOperationArgs& a, const FrameOperationArgs& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether piece `a` of this frame makes the vertices piece `b` of the last made.
bool SamePiece(const FramePiece& a, const QuadCorners* aQuads, const FramePiece& b,
               const QuadCorners* bQuads) {
  if (a.quads != b.quads || a.placed != b.placed) return false;
  if (a.placed && std::memcmp(&a.world, &b.world, sizeof a.world) != 0) return false;
  const QuadCorners* x = aQuads + a.firstQuad;
  const QuadCorners* y = bQuads + b.firstQuad;
  return x == y || std::memcmp(x, y, a.quads * sizeof *x) == 0;
}
}  // namespace

FrameRecord& ThisFrame() { return *thisFrame; }
const FrameRecord& LastFrame() { return *lastFrame; }

void StartFrameRecord(const TextFont& font) {
  if (!records[0].quads) {
    records[0].quads = quadSets[0];
    records[1].quads = quadSets[1];
  }
  if (recordFont != &font) ForgetFrameRecords();
  recordFont = &font;
  Empty(*thisFrame);
  mirroring = true;
}

void EndFrameRecord(bool complete) {
  FrameRecord* kept = thisFrame;
  thisFrame = lastFrame;
  lastFrame = kept;
  // A frame that copied none of its quads has them where the last one's lie.
  if (mirroring) std::swap(thisFrame->quads, lastFrame->quads);
  mirroring = false;
  lastComplete = complete;
  // What an incomplete frame laid out was written over: nothing of it is found.
  if (!complete) Empty(*lastFrame);
}

void ForgetFrameRecords() {
  Empty(*lastFrame);
  lastComplete = false;
  recordFont = nullptr;
}

UINT FindKeptDraws(bool (&kept)[FrameDrawsAtMost]) {
  FrameRecord& now = *thisFrame;
  const FrameRecord& last = *lastFrame;
  UINT next[FrameDrawsAtMost];  // each draw's next piece to match in the last frame's
  for (UINT d = 0; d < now.drawCount; ++d) {
    kept[d] = false;
    next[d] = 0;
    if (!lastComplete || d >= last.drawCount) continue;
    FrameDraw draw = now.draws[d];
    draw.baseVertex = last.draws[d].baseVertex;
    kept[d] = std::memcmp(&draw, &last.draws[d], sizeof draw) == 0;
  }
  const QuadCorners* quads = FrameQuadsNow();
  for (UINT p = 0; p < now.pieceCount; ++p) {
    const FramePiece& piece = now.pieces[p];
    if (!kept[piece.draw]) continue;
    UINT& i = next[piece.draw];
    while (i < last.pieceCount && last.pieces[i].draw != piece.draw) ++i;
    kept[piece.draw] = i < last.pieceCount && SamePiece(piece, quads, last.pieces[i], last.quads);
    ++i;
  }
  // The draws' quad counts are equal: no piece of a kept draw is left unmatched.
  UINT count = 0;
  for (UINT d = 0; d < now.drawCount; ++d) {
    if (!kept[d]) continue;
    now.draws[d].baseVertex = last.draws[d].baseVertex;
    ++count;
  }
  return count;
}

void PutQuads(const QuadCorners* quads, UINT count) {
  FrameRecord& now = *thisFrame;
  const FrameRecord& last = *lastFrame;
  if (mirroring) {
    const QuadCorners* there = last.quads + now.quadCount;
    if (count <= last.quadCount - now.quadCount &&
        (quads == there || std::memcmp(quads, there, count * sizeof *quads) == 0)) {
      now.quadCount += count;
      return;
    }
    std::memcpy(now.quads, last.quads, now.quadCount * sizeof *quads);
    mirroring = false;
  }
  std::memcpy(now.quads + now.quadCount, quads, count * sizeof *quads);
  now.quadCount += count;
}

const QuadCorners* FrameQuadsNow() { return mirroring ? lastFrame->quads : thisFrame->quads; }

void RestartFrameQuads() {
  thisFrame->quadCount = 0;
  mirroring = false;
}

const RememberedOperation* FindOperation(const FrameOperationArgs& args, const char*& text,
                                         size_t& storage, RememberedOperation& key, bool& keyed) {
  FrameRecord& now = *thisFrame;
  const FrameRecord& last = *lastFrame;
  key = {};
  key.args = args;
  key.quadsAt = now.quadCount;
  keyed = false;
  const size_t room = FrameKeyBytes - now.keyBytes;
  char* const copy = now.keys + now.keyBytes;
  if (now.opCount < last.opCount) {
    const RememberedOperation& there = last.ops[now.opCount];
    // Within its storage every byte the last read took may be read at once.
    const char* const bytes = last.keys + there.keyAt;
    if (SameArgs(there.args, args) && there.keyBytes <= room &&
        (storage != TextUnbounded ? std::memcmp(text, bytes, there.keyBytes) == 0
                                  : SameBytes(text, bytes, there.keyBytes))) {
      std::memcpy(copy, bytes, there.keyBytes);
      key.hash = there.hash;
      key.keyAt = now.keyBytes;
      key.keyBytes = there.keyBytes;
      now.keyBytes += there.keyBytes;
      keyed = true;
      return &there;
    }
  }
  const size_t bytes = CopyTextRead(copy, room, text, storage);
  if (bytes > room) return nullptr;
  text = copy;
  storage = bytes;
  key.hash = HashBytes(HashBytes(ContentHashStart, &args, sizeof args), copy, bytes);
  key.keyAt = now.keyBytes;
  key.keyBytes = static_cast<UINT>(bytes);
  now.keyBytes += key.keyBytes;
  keyed = true;
  for (UINT i = 0; i < last.opCount; ++i) {
    const RememberedOperation& op = last.ops[i];
    if (op.hash == key.hash && op.keyBytes == key.keyBytes && SameArgs(op.args, args) &&
        std::memcmp(last.keys + op.keyAt, copy, bytes) == 0)
      return &op;
  }
  return nullptr;
}

void RememberOperation(const RememberedOperation& op) {
  FrameRecord& now = *thisFrame;
  if (now.opCount < FrameOperations) now.ops[now.opCount++] = op;
}
