// Where the overlay frame's batches are drawn from: see frame_batch_places.h.
#include "text/frame_batch_places.h"

#include <cstring>

#include "text/constant_text_shader.h"
#include "text/frame_draw_shape.h"
#include "text/frame_piece_memory.h"
#include "text/frame_piece_moves.h"
#include "text/frame_quads.h"
#include "text/frame_ring.h"
#include "text/frame_vertex_writing.h"

namespace {
constexpr int kRememberedWorldBatches = 4;
// Pieces a frame puts in the ring with one lock, at most.
constexpr int kPiecesALock = 64;
// Frames a draw whose pieces lie apart in the ring must stay unchanged before
// its pieces are put in the ring again, together, to be one draw again: half
// a second at sixty frames, so that a line typed key by key locks only what
// each key changed, and a line left alone is soon one draw with its neighbours.
constexpr UINT kQuietFramesBeforeJoining = 30;
// Frames a draw whose pieces are drawn moved must stay as they are before its
// pieces are put in the ring where they lie: a move that has stopped (the
// chat box opened) is over, and a draw with it costs a draw of its own and
// the moving shader.
constexpr UINT kQuietFramesBeforePlacingMoved = 2;
// Frames a piece that stopped changing is drawn from memory a while longer,
// while another piece of its draw still changes, so that both go into the
// ring in the same frame and lie together: the typing line stops moving a
// frame before the chat lines when the chat box has opened.
constexpr UINT kFramesHeldBack = 2;

alignas(16) BYTE memoryVertices[FrameMemoryBytes];
// Screen text drawn from constants: as many quads as memory holds.
constexpr UINT kScreenQuadBytes = PieceVerticesPerQuad * sizeof(ScreenVertex);
constexpr UINT kConstantQuads = FrameMemoryBytes / kScreenQuadBytes;
ShaderConstant quadConstants[kConstantQuads * ConstantsAQuad];

struct PlacedWorld {
  StagedWorld batch;  // batch.quads 0: nothing remembered
  UINT generation = 0, offset = 0;  // in the ring; generation 0 while it is not there
};
PlacedWorld placedWorld[kRememberedWorldBatches];
int worldIndex = 0;  // staged world batches drawn so far in this frame
int lastWorldCount = 0;

// A piece put in the ring as it lies now: drawn there unmoved.
DrawPiece LyingAsItIs(DrawPiece piece) {
  piece.move = NoMove;
  return piece;
}

// Walks a draw's pieces in order: each stretch cut where an operation began.
struct PieceWalk {
  const WaitingDraw* draw;
  int stretch = 0;
  UINT at = 0;  // quads of the stretch already walked
};

bool NextPiece(PieceWalk& walk, DrawPiece& piece, bool* changed) {
  while (walk.stretch < walk.draw->stretches &&
         walk.at == walk.draw->stretch[walk.stretch].quads) {
    ++walk.stretch;
    walk.at = 0;
  }
  if (walk.stretch == walk.draw->stretches) return false;
  const Stretch& s = walk.draw->stretch[walk.stretch];
  piece = DrawPiece{};
  piece.first = s.first + walk.at;
  piece.quads = PieceEnd(piece.first, s.first + s.quads, changed) - piece.first;
  walk.at += piece.quads;
  return true;
}

// What becomes of a piece now: drawn from where the ring holds it, put in
// the ring (it stayed the same for a frame, or does not fit in memory, or it
// is drawn moved and its draw locks the ring anyway: `relockMoved`), or
// drawn from memory (it changed, or is held back: `holdBack`, while another
// piece of its draw changes).
enum class Fate { FromRing, IntoRing, FromMemory };
Fate FateOf(const DrawPiece& piece, UINT bytes, bool holdBack = false, bool relockMoved = false) {
  if (piece.seen && piece.seen->generation == RingGeneration())
    return relockMoved && !(piece.move == NoMove) ? Fate::IntoRing : Fate::FromRing;
  if (bytes > FrameMemoryBytes) return Fate::IntoRing;
  if (!piece.seen) return Fate::FromMemory;
  if (piece.byConstants && piece.seen->fromConstants &&
      piece.seen->quietFrames + 1 < FramesFromConstants)
    return Fate::FromMemory;
  return holdBack && piece.seen->quietFrames < kFramesHeldBack ? Fate::FromMemory
                                                               : Fate::IntoRing;
}

// A draw's pieces, each with what the last frame knew of it: the first
// FrameRememberedPieces walked ahead, to know whether one of them changed, and
// the rest walked as they come.
struct DrawPieces {
  PieceWalk walk;
  bool overflowed;
  bool mayMove;
  bool constantText;  // a piece not in the ring may be drawn from constants
  const FrameDrawKey* key;
  int ahead = 0, next = 0;
  bool walkedAll = false;  // every piece is among those walked ahead
  bool changing = false;   // one of those walked ahead is drawn from memory
};
DrawPiece walkedAhead[FrameRememberedPieces];

bool WalkPiece(DrawPieces& pieces, DrawPiece& piece) {
  bool changed = false;
  if (!NextPiece(pieces.walk, piece, &changed)) return false;
  if (!pieces.overflowed) FindPiece(piece, *pieces.key, changed, pieces.mayMove);
  piece.byConstants = pieces.constantText &&
                      !(piece.seen && piece.seen->generation == RingGeneration()) &&
                      DrawnWhereLaidOut(LaidOutQuads(piece.first), piece.quads);
  return true;
}

void WalkAhead(DrawPieces& pieces) {
  const UINT quadBytes = PieceVerticesPerQuad * pieces.key->stride;
  while (pieces.ahead < FrameRememberedPieces) {
    DrawPiece& piece = walkedAhead[pieces.ahead];
    if (!WalkPiece(pieces, piece)) {
      pieces.walkedAll = true;
      return;
    }
    ++pieces.ahead;
    pieces.changing =
        pieces.changing || FateOf(piece, piece.quads * quadBytes) == Fate::FromMemory;
  }
}

bool TakePiece(DrawPieces& pieces, DrawPiece& piece) {
  if (pieces.next < pieces.ahead) {
    piece = walkedAhead[pieces.next++];
    return true;
  }
  return !pieces.walkedAll && WalkPiece(pieces, piece);
}

// The stretch of placed vertices waiting to be drawn: pieces that lie
// together, in the ring or in memory.
struct Gathered {
  Source source = Source::None;
  UINT start = 0, bytes = 0;
  PieceMove move;  // of vertices in the ring
};

int drawsOfThisPlacing = 0;  // the draws PlaceDraw has made so far

void DrawGathered(Gathered& gathered, const FrameDrawKey& key, DrawPlaced draw) {
  if (gathered.source != Source::None && gathered.bytes != 0) {
    ++drawsOfThisPlacing;
    draw(key, {gathered.source, gathered.start, gathered.move}, gathered.bytes / key.stride);
  }
  gathered = Gathered{};
}

// Adds `bytes` at `start` of `source` to what is gathered, drawing that first
// when they do not lie right after it.
void Gather(Gathered& gathered, Source source, UINT start, UINT bytes, const PieceMove& move,
            const FrameDrawKey& key, DrawPlaced draw) {
  if (gathered.source != source || gathered.start + gathered.bytes != start ||
      !(gathered.move == move))
    DrawGathered(gathered, key, draw);
  if (gathered.source == Source::None) gathered = {source, start, 0, move};
  gathered.bytes += bytes;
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
  worldIndex = 0;
  StartPieceMemory();
}

void PlaceDraw(const WaitingDraw& waiting, const GlyphCoords* glyphs, bool overflowed,
               bool mayMove, bool fromConstants, DrawPlaced draw) {
  const FrameDrawKey& key = waiting.key;
  const UINT quadBytes = PieceVerticesPerQuad * key.stride;
  Gathered gathered;
  drawsOfThisPlacing = 0;
  const int firstRemembered = RememberedPieceCount();
  bool quietInRing = true;  // every piece drawn from the ring, and long unchanged
  bool drawnMoved = false;   // a piece drawn from the ring moved
  bool allFromRing = true;   // every piece drawn from the ring
  bool movesSettled = true;  // every piece drawn moved, moved so for a while
  const bool movable = mayMove && MayMove(key);
  const bool constantText = fromConstants && key.fvf == ScreenVertexFormat && MayMove(key);
  DrawPieces walked{PieceWalk{&waiting}, overflowed, mayMove, constantText, &key};
  WalkAhead(walked);
  // Pieces that stopped changing wait for those still changing (all of them
  // known), to go into the ring with them.
  const bool holdBack = walked.changing && walked.walkedAll;
  // A draw that puts a piece in the ring puts its pieces drawn moved there
  // too, where they lie: the lock is made anyway (on Wine 8 a lock costs a
  // wait for its command thread, the bytes little), and the draw's pieces
  // then lie together (a chat line arrived: the line goes in, and the lines
  // it moved up with it).
  bool locking = false;
  for (int i = 0; i < walked.ahead && !locking; ++i)
    locking = FateOf(walkedAhead[i], walkedAhead[i].quads * quadBytes, holdBack) == Fate::IntoRing;
  const bool relockMoved = locking && walked.walkedAll;
  DrawPiece piece;
  bool more = TakePiece(walked, piece);
  while (more) {
    const UINT bytes = piece.quads * quadBytes;
    const Fate fate = FateOf(piece, bytes, holdBack, relockMoved);
    if (fate == Fate::FromRing) {
      // Right after what is gathered, it joins its draw where the move of
      // that draw draws it too.
      if (gathered.source == Source::Ring && !(gathered.move == piece.move) &&
          gathered.start + gathered.bytes == piece.seen->offset && movable &&
          MoveDraws(gathered.move, RingQuadsAt(piece.seen->offset), LaidOutQuads(piece.first),
                    piece.quads))
        piece.move = gathered.move;
      Gather(gathered, Source::Ring, piece.seen->offset, bytes, piece.move, key, draw);
      // A piece that moved in this frame is not quiet.
      const bool moved = !(piece.move == piece.seen->move);
      const UINT quiet =
          moved ? 0 : piece.seen->quietFrames + (piece.seen->quietFrames < ~0u ? 1 : 0);
      quietInRing = quietInRing && quiet >= kQuietFramesBeforeJoining;
      if (!(piece.move == NoMove)) {
        drawnMoved = true;
        movesSettled = movesSettled && quiet >= kQuietFramesBeforePlacingMoved;
      }
      RememberPiece(piece, key, piece.seen->generation, piece.seen->offset, quiet);
    } else if (fate == Fate::FromMemory) {
      // After what memory (or the constants) gathers already, or from its
      // start once that is drawn.
      const Source source = piece.byConstants ? Source::Constants : Source::Memory;
      UINT at = gathered.source == source ? gathered.start + gathered.bytes : 0;
      if (at + bytes > FrameMemoryBytes) {
        DrawGathered(gathered, key, draw);
        at = 0;
      }
      if (source == Source::Constants)
        WritePieceConstants(quadConstants + at / quadBytes * ConstantsAQuad, piece.first,
                            piece.quads, glyphs);
      else
        WritePieceVertices(memoryVertices + at, key, piece.first, piece.quads, glyphs);
      Gather(gathered, source, at, bytes, NoMove, key, draw);
      RememberPiece(piece, key, 0, 0, piece.seen ? piece.seen->quietFrames + 1 : 0);
      quietInRing = allFromRing = false;
    }
    if (fate != Fate::IntoRing) {
      more = TakePiece(walked, piece);
      continue;
    }
    quietInRing = allFromRing = false;
    // This piece and those right after it that go into the ring too: one lock.
    DrawPiece into[kPiecesALock];
    int count = 0;
    UINT total = 0;
    do {
      into[count++] = LyingAsItIs(piece);
      total += piece.quads * quadBytes;
      more = TakePiece(walked, piece);
    } while (more && count < kPiecesALock && total + piece.quads * quadBytes <= TextFrameRingBytes &&
             FateOf(piece, piece.quads * quadBytes, holdBack, relockMoved) == Fate::IntoRing);
    // What is gathered is drawn before a lock that may wrap, which would take
    // its vertices; before one that cannot, it waits, so that no draw of it
    // is queued on the ring when the ring is locked.
    UINT start = 0;
    if (!RingEndTakes(total, key.stride, &start)) DrawGathered(gathered, key, draw);
    UINT offset = 0;
    const bool put = PutInRing(total, key.stride, &offset, [&](BYTE* data) {
      for (int i = 0; i < count; ++i) {
        WritePieceVertices(data, key, into[i].first, into[i].quads, glyphs);
        data += into[i].quads * quadBytes;
      }
    });
    if (!put) {
      // Not drawn: the ring could not be locked.
      DrawGathered(gathered, key, draw);
      continue;
    }
    Gather(gathered, Source::Ring, offset, total, NoMove, key, draw);
    for (int i = 0; i < count; ++i) {
      RememberPiece(into[i], key, RingGeneration(), offset, 0);
      if (movable)
        std::memcpy(RingQuadsAt(offset), LaidOutQuads(into[i].first),
                    into[i].quads * sizeof(QuadCorners));
      offset += into[i].quads * quadBytes;
    }
  }
  DrawGathered(gathered, key, draw);
  // Pieces that lie apart and have long stayed as they are, or are drawn
  // moved and have stopped moving, go into the ring together in the next
  // frame (as pieces it no longer holds), where they lie now: one lock, and
  // one draw from then on.
  const bool joinApart = quietInRing && drawsOfThisPlacing > 1;
  const bool placeMoved = allFromRing && drawnMoved && movesSettled;
  if ((joinApart || placeMoved) && !overflowed) PlaceAgainFrom(firstRemembered);
}

Placement PlaceStaged(const StagedWorld& staged, const GlyphCoords* glyphs, bool overflowed) {
  Placement at;
  PlacedWorld* earlier = worldIndex < kRememberedWorldBatches ? &placedWorld[worldIndex] : nullptr;
  ++worldIndex;
  const bool same = earlier && !staged.rewritten && !overflowed && SameStaged(earlier->batch, staged);
  if (same && earlier->generation == RingGeneration()) return {Source::Ring, earlier->offset, NoMove};
  if (same) {
    const UINT bytes = staged.quads * PieceVerticesPerQuad * sizeof(WorldVertex);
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
  return {Source::Memory, 0, NoMove};
}

const BYTE* PlacedInMemory() { return memoryVertices; }

const ShaderConstant* PlacedConstants() { return quadConstants; }

void EndBatchPlaces(bool overflowed) {
  // A frame may draw more than is remembered: only what is remembered is forgotten.
  int worldCount = overflowed ? 0 : worldIndex;
  worldCount = worldCount < kRememberedWorldBatches ? worldCount : kRememberedWorldBatches;
  for (int k = worldCount; k < lastWorldCount; ++k) {
    placedWorld[k].batch.quads = 0;
    placedWorld[k].generation = 0;
  }
  lastWorldCount = worldCount;
  EndPieceMemory(overflowed);
}

void ForgetBatchPlaces() {
  ForgetPlacedPieces();
  lastWorldCount = kRememberedWorldBatches;
  EndBatchPlaces(true);
}
