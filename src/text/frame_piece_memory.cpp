// What the overlay frame remembers of the pieces it drew: see frame_piece_memory.h.
#include "text/frame_piece_memory.h"

#include <cstring>

#include "text/content_hash.h"
#include "text/frame_draw_shape.h"
#include "text/frame_piece_moves.h"
#include "text/frame_quads.h"
#include "text/frame_ring.h"

namespace {
PlacedPiece pieces[2][FrameRememberedPieces];  // this frame's and the last frame's, in turn
int pieceCount[2] = {0, 0};
int currentPieces = 0;
// Slots of the tables the last frame's pieces are found in, by their content
// and by their first quad: a power of two, twice the pieces remembered.
constexpr UINT kPieceSlots = 2 * FrameRememberedPieces;
static_assert((kPieceSlots & (kPieceSlots - 1)) == 0);
int16_t byContent[kPieceSlots];  // 1 + an index into the last frame's; 0: empty
int16_t byPlace[kPieceSlots];
int16_t byForm[kPieceSlots];  // pieces that may move, by the hash of their form

// The quads of the pieces that may move as their vertices in the ring have
// them, each piece's from the slot of its first vertex, a slot for every
// quad of the smallest vertices: a piece's quads fill no more slots than its
// vertices span.
constexpr UINT kRingQuadBytes = PieceVerticesPerQuad * sizeof(PanelVertex);
QuadCorners ringQuads[TextFrameRingBytes / kRingQuadBytes];

UINT PlaceSlot(UINT first) { return (first * 0x9E3779B1u) >> 22 & (kPieceSlots - 1); }

bool SameShape(const PlacedPiece& earlier, const FrameDrawKey& key) {
  return earlier.fvf == key.fvf && earlier.stride == key.stride &&
         earlier.primitive == key.primitive;
}

// The last frame's piece that `piece` is, moved: the same form, and in the
// ring a move that draws it where it lies now, or in memory (it then goes
// into the ring as it lies now, having stayed the same but for its place).
void FindMovedPiece(DrawPiece& piece, const FrameDrawKey& key) {
  const int last = currentPieces ^ 1;
  const QuadCorners* now = LaidOutQuads(piece.first);
  piece.formHash = PieceFormHash(key, now, piece.quads);
  for (UINT slot = static_cast<UINT>(piece.formHash) & (kPieceSlots - 1); byForm[slot] != 0;
       slot = (slot + 1) & (kPieceSlots - 1)) {
    const PlacedPiece& earlier = pieces[last][byForm[slot] - 1];
    if (earlier.formHash != piece.formHash || earlier.quads != piece.quads ||
        !SameShape(earlier, key))
      continue;
    const QuadCorners* was = LastFrameQuads(earlier.first);
    if (!SameForm(was, now, piece.quads)) continue;
    PieceMove move = NoMove;
    if (earlier.generation == RingGeneration() &&
        !FindMove(key, RingQuadsAt(earlier.offset), now, piece.quads, &move))
      continue;
    piece.seen = &earlier;
    piece.move = move;
    return;
  }
}

void FillPieceTables() {
  std::memset(byContent, 0, sizeof byContent);
  std::memset(byPlace, 0, sizeof byPlace);
  std::memset(byForm, 0, sizeof byForm);
  const int which = currentPieces;
  for (int i = 0; i < pieceCount[which]; ++i) {
    const PlacedPiece& piece = pieces[which][i];
    UINT slot = static_cast<UINT>(piece.hash) & (kPieceSlots - 1);
    while (byContent[slot] != 0) slot = (slot + 1) & (kPieceSlots - 1);
    byContent[slot] = static_cast<int16_t>(i + 1);
    slot = PlaceSlot(piece.first);
    while (byPlace[slot] != 0) slot = (slot + 1) & (kPieceSlots - 1);
    byPlace[slot] = static_cast<int16_t>(i + 1);
    if (piece.formHash == 0) continue;
    slot = static_cast<UINT>(piece.formHash) & (kPieceSlots - 1);
    while (byForm[slot] != 0) slot = (slot + 1) & (kPieceSlots - 1);
    byForm[slot] = static_cast<int16_t>(i + 1);
  }
}
}  // namespace

void StartPieceMemory() {
  currentPieces ^= 1;
  pieceCount[currentPieces] = 0;
}

void FindPiece(DrawPiece& piece, const FrameDrawKey& key, bool changed, bool mayMove) {
  const int last = currentPieces ^ 1;
  const bool movable = mayMove && MayMove(key);
  // The same quads as `earlier`: drawn as it was, moved as it was.
  auto same = [&](const PlacedPiece& earlier) {
    piece.seen = &earlier;
    piece.move = earlier.move;
    piece.formHash = earlier.formHash;
    if (movable && piece.formHash == 0)
      piece.formHash = PieceFormHash(key, LaidOutQuads(piece.first), piece.quads);
  };
  if (!changed) {
    for (UINT slot = PlaceSlot(piece.first); byPlace[slot] != 0;
         slot = (slot + 1) & (kPieceSlots - 1)) {
      const PlacedPiece& earlier = pieces[last][byPlace[slot] - 1];
      if (earlier.first == piece.first && earlier.quads == piece.quads &&
          SameShape(earlier, key)) {
        piece.hash = earlier.hash;
        same(earlier);
        return;
      }
    }
  }
  const DWORD shape[3] = {key.fvf, key.stride, static_cast<DWORD>(key.primitive)};
  piece.hash = HashBytes(HashBytes(ContentHashStart, shape, sizeof shape),
                         LaidOutQuads(piece.first), piece.quads * sizeof(QuadCorners));
  for (UINT slot = static_cast<UINT>(piece.hash) & (kPieceSlots - 1); byContent[slot] != 0;
       slot = (slot + 1) & (kPieceSlots - 1)) {
    const PlacedPiece& earlier = pieces[last][byContent[slot] - 1];
    if (earlier.hash == piece.hash && earlier.quads == piece.quads && SameShape(earlier, key) &&
        std::memcmp(LaidOutQuads(piece.first), LastFrameQuads(earlier.first),
                    piece.quads * sizeof(QuadCorners)) == 0) {
      same(earlier);
      return;
    }
  }
  if (movable) FindMovedPiece(piece, key);
}

void RememberPiece(const DrawPiece& piece, const FrameDrawKey& key, UINT generation, UINT offset,
                   UINT quietFrames) {
  int& count = pieceCount[currentPieces];
  if (count == FrameRememberedPieces) return;
  PlacedPiece& made = pieces[currentPieces][count++];
  made.hash = piece.hash;
  made.fvf = key.fvf;
  made.stride = key.stride;
  made.primitive = key.primitive;
  made.first = piece.first;
  made.quads = piece.quads;
  made.generation = generation;
  made.offset = offset;
  made.quietFrames = quietFrames;
  made.formHash = piece.formHash;
  made.move = generation != 0 ? piece.move : NoMove;
  made.fromConstants = generation == 0 && piece.byConstants;
}

int RememberedPieceCount() { return pieceCount[currentPieces]; }

void PlaceAgainFrom(int first) {
  for (int i = first; i < pieceCount[currentPieces]; ++i) pieces[currentPieces][i].generation = 0;
}

QuadCorners* RingQuadsAt(UINT offset) { return ringQuads + offset / kRingQuadBytes; }

void EndPieceMemory(bool overflowed) {
  if (overflowed) pieceCount[currentPieces] = 0;
  FillPieceTables();
}

void ForgetPlacedPieces() {
  pieceCount[0] = pieceCount[1] = 0;
  FillPieceTables();
}
