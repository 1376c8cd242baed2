// The overlay's frame (see text_frame.h): its interface to the drawing
// operations, its opening and closing, and the one function that draws its
// batches. Each reads as save, set up, draw, restore; what the frame keeps
// lives in files of their own:
//  - frame_host_values.h: the host's values, read and put back, and what the
//    device holds of the vertex format (or shader), the constant of a move,
//    the pixel shader, stream and block;
//  - frame_quads.h: the quads laid out in the frame's order, this frame's
//    and the last frame's, and this frame's cut into each operation's piece;
//  - frame_memory.h: the operations of the last frame, to tell a repeat;
//  - frame_draw_list.h: the screen runs waiting, joined by their bounds;
//  - frame_world_staging.h: world text waiting for its one draw;
//  - frame_batch_places.h and frame_ring.h: where each piece's vertices lie;
//  - frame_piece_moves.h: whether a piece only moved, and the move that draws
//    its vertices in the ring where it lies now (moving_shaders.h);
//  - constant_text_shader.h: screen text that changed, drawn from constants.
//
// The pending run holds quads (corners, colour, glyph), not vertices: the
// vertices are made from them only when the ring does not hold them already.
#include "text/text_frame.h"

#include "text/constant_text_shader.h"
#include "text/device_object_makers.h"
#include "text/frame_batch_places.h"
#include "text/frame_block_states.h"
#include "text/frame_draw_list.h"
#include "text/frame_draw_shape.h"
#include "text/frame_host_values.h"
#include "text/frame_memory.h"
#include "text/frame_quad_indices.h"
#include "text/frame_quads.h"
#include "text/frame_ring.h"
#include "text/frame_world_staging.h"
#include "text/moving_shaders.h"
#include "text/world_transforms.h"

namespace {
struct FrameState {
  TextFont* font = nullptr;  // the font that opened the frame; null while none is open
  IDirect3DDevice8* device = nullptr;
  // The pending run: `quads` laid-out quads from `runStart`, drawn as `key`
  // says; `runRewritten` once any of them differs from what the last frame
  // had at the same place.
  FrameDrawKey key = {};
  UINT runStart = 0;
  UINT quads = 0;
  bool runRewritten = false;
  UINT quadCursor = 0;  // where the next quad of the frame is laid out
  bool inOperation = false;
  // What moved since the last frame may be drawn from the ring moved: the
  // font has its moving shaders, and the host's values were read (a captured
  // block would not hold the constant of a move).
  bool mayMove = false;
  // And what changed may be drawn from constants: the font has its shader.
  bool fromConstants = false;
  // The laid-out quads ran out and started again from their beginning:
  // nothing of this frame is repeated, nor remembered for the next.
  bool overflowed = false;
};
FrameState frame;

// One batch to draw: its vertices' placement and, for staged world text, the
// view and projection it was placed under (drawn with the identity world
// matrix, the device's matrices put back after it).
struct FrameBatch {
  FrameDrawKey key;
  Placement placement;
  UINT vertices;
  const ViewAndProjection* placedUnder;  // null: drawn under the device's matrices
};

// Sets what the key asks for and the device does not hold yet: only the
// states whose values differ (the first block of the frame is applied instead
// where the host's values are captured, not read). False when the device
// refuses the block or will not tell a host's value: the draw is then left
// out. A draw from memory sets no stream. A draw from the ring moved is made
// with the key's moving shader and the move's constant; one from constants
// with the constant text shader, the constant of no move and its own, and
// its corners as the stream.
bool SetDrawState(const FrameDrawKey& key, const Placement& placement) {
  IDirect3DDevice8* device = frame.device;
  if (!UseBlock(device, key.block)) return false;
  UseNoPixelShader(device);
  const bool panel = key.fvf == PanelVertexFormat;
  if (!SetFrameDrawSettings(device, key.cullMode, key.smooth, !panel)) return false;
  const bool fromRing = placement.source == Source::Ring;
  const bool fromConstants = placement.source == Source::Constants;
  if ((fromRing && !(placement.move == NoMove)) || fromConstants) {
    D3DVIEWPORT8 viewport;
    if (FAILED(device->GetViewport(&viewport)) || viewport.Width == 0 || viewport.Height == 0)
      return false;
    if (!UseMoveConstant(device, MoveConstantFor(placement.move, viewport).c)) return false;
  }
  if (fromConstants) {
    const ShaderConstant fixed = FixedConstant();
    if (!UseTextConstants(device, FixedConstantRegister, &fixed, 1)) return false;
    UseVertexFormat(device, frame.font->constantTextShader);
    UseStream(device, frame.font->constantCornerBuffer, sizeof(ConstantCorner));
  } else if (fromRing && !(placement.move == NoMove)) {
    UseVertexFormat(device, panel ? frame.font->movingPanelShader : frame.font->movingTextShader);
  } else {
    UseVertexFormat(device, key.fvf);
  }
  if (fromRing) UseStream(device, RingBuffer(), key.stride);
  return true;
}

// Draws `quads` quads of screen text from their constants, from the
// `first`-th of those placed, as many a draw as the font's corners hold.
void DrawFromConstants(UINT first, UINT quads) {
  const ShaderConstant* constants = PlacedConstants() + first * ConstantsAQuad;
  const UINT most = frame.font->constantQuadsADraw;
  while (quads != 0) {
    const UINT take = quads < most ? quads : most;
    if (!UseTextConstants(frame.device, QuadConstantRegister, constants, take * ConstantsAQuad))
      return;
    frame.device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, take * 2);
    constants += take * ConstantsAQuad;
    quads -= take;
  }
}

// Draws `quads` quads whose corners lie in the ring from vertex `first` on,
// as many a draw as the indices cover.
void DrawFromRing(UINT first, UINT quads) {
  while (quads != 0) {
    const UINT take = quads < QuadIndexQuads ? quads : QuadIndexQuads;
    if (!UseIndices(frame.device, frame.font->quadIndexBuffer, first)) return;
    frame.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, DrawVertices(take), 0,
                                       take * TrianglesPerQuad);
    first += DrawVertices(take);
    quads -= take;
  }
}

// Draws `quads` quads whose corners lie in memory at `corners`.
void DrawFromMemory(const BYTE* corners, UINT stride, UINT quads) {
  while (quads != 0) {
    const UINT take = quads < QuadIndexQuads ? quads : QuadIndexQuads;
    frame.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, DrawVertices(take),
                                         take * TrianglesPerQuad, QuadIndices(), D3DFMT_INDEX16,
                                         corners, stride);
    StreamAndIndicesClearedByDraw();
    corners += DrawVertices(take) * stride;
    quads -= take;
  }
}

bool ReadViewAndProjection(ViewAndProjection& out) {
  return SUCCEEDED(frame.device->GetTransform(D3DTS_VIEW, &out.view)) &&
         SUCCEEDED(frame.device->GetTransform(D3DTS_PROJECTION, &out.projection));
}

// Every batch of the frame is drawn here.
void DrawBatch(const FrameBatch& batch) {
  const Source source = batch.placement.source;
  if (source == Source::None) return;
  IDirect3DDevice8* device = frame.device;
  D3DMATRIX world;
  ViewAndProjection held;
  if (batch.placedUnder &&
      (FAILED(device->GetTransform(D3DTS_WORLD, &world)) || !ReadViewAndProjection(held)))
    return;
  if (!SetDrawState(batch.key, batch.placement)) return;
  const bool sameView = !batch.placedUnder || SameMatrix(held.view, batch.placedUnder->view);
  const bool sameProjection =
      !batch.placedUnder || SameMatrix(held.projection, batch.placedUnder->projection);
  if (batch.placedUnder) SetTextTransform(device, D3DTS_WORLD, IdentityWorld);
  if (!sameView) SetTextTransform(device, D3DTS_VIEW, batch.placedUnder->view);
  if (!sameProjection) SetTextTransform(device, D3DTS_PROJECTION, batch.placedUnder->projection);

  const UINT quads = batch.vertices / PieceVerticesPerQuad;
  if (source == Source::Ring) {
    DrawFromRing(batch.placement.offset / batch.key.stride, quads);
  } else if (source == Source::Constants) {
    const UINT quadBytes = PieceVerticesPerQuad * batch.key.stride;
    DrawFromConstants(batch.placement.offset / quadBytes, quads);
  } else {
    DrawFromMemory(PlacedInMemory() + batch.placement.offset, batch.key.stride, quads);
  }

  if (batch.placedUnder) SetTextTransform(device, D3DTS_WORLD, world);
  if (!sameView) SetTextTransform(device, D3DTS_VIEW, held.view);
  if (!sameProjection) SetTextTransform(device, D3DTS_PROJECTION, held.projection);
}

void DrawWaitingDraw(const WaitingDraw& draw) {
  // A glyph's texels meet the pixel centres where frame_piece_moves.h tells
  // only while the atlas holds a texel a pixel.
  const bool mayMove = frame.mayMove && (draw.key.fvf == PanelVertexFormat ||
                                         frame.font->atlasScale == 1.0f);
  PlaceDraw(draw, frame.font->glyphs, frame.overflowed, mayMove, mayMove && frame.fromConstants,
            [](const FrameDrawKey& key, const Placement& placement, UINT vertices) {
              DrawBatch({key, placement, vertices, nullptr});
            });
}

// Draws the staged world text with the identity world matrix, and the view
// and projection it was placed under.
void DrawStagedWorld() {
  const StagedWorld& staged = StagedWorldText();
  if (staged.quads == 0) return;
  const Placement placement = PlaceStaged(staged, frame.font->glyphs, frame.overflowed);
  const FrameDrawKey key = staged.key;
  const ViewAndProjection placedUnder = staged.placedUnder;
  const UINT vertices = DrawVertices(staged.quads);
  ClearStaged();
  DrawBatch({key, placement, vertices, &placedUnder});
}

// Draws every waiting run, in order.
void DrawWaiting() {
  for (int i = 0; i < WaitingCount(); ++i) DrawWaitingDraw(WaitingAt(i));
  ClearWaiting();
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
    if (!StagingTakes(key, now)) DrawStagedWorld();
    const UINT take = StageRun(key, now, first, quads, world, rewritten);
    first += take;
    quads -= take;
  }
  return true;
}

// A screen run waits, joined to an earlier one where it can be; a full list
// draws its first.
void Wait(const FrameDrawKey& key, UINT first, UINT quads, bool rewritten) {
  WaitingDraw drawNow;
  if (WaitToDraw(key, first, quads, rewritten, frame.overflowed, &drawNow))
    DrawWaitingDraw(drawNow);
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
    // Under the world matrix the device holds now.
    DrawWaitingDraw(OneRun(key, first, quads, rewritten));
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

// Takes the earlier operation's quads and extent for `op`: its quads copied
// from the last frame's to where this frame's go next.
void Repeat(FrameOperation& op, const RememberedOperation& earlier) {
  frame.inOperation = false;  // nothing is left for the operation to do: it ends here
  op.repeated = true;
  op.extent = earlier.extent;
  const bool rewritten = TakeLastFrameQuads(frame.quadCursor, earlier.quadsAt, earlier.quads);
  if (rewritten) PieceChanged();
  // Into the run as the operation would append them, a draw each time a run fills.
  for (UINT left = earlier.quads; left != 0;) {
    const UINT take = left < FrameRunQuads - frame.quads ? left : FrameRunQuads - frame.quads;
    frame.quadCursor += take;
    frame.quads += take;
    frame.runRewritten = frame.runRewritten || rewritten;
    left -= take;
    if (frame.quads == FrameRunQuads) DrawPending();
  }
}

// What the next frame finds of `op`, which made `quads` quads from its quadsAt.
RememberedOperation Made(const FrameOperation& op, UINT quads, const TextExtent& extent) {
  RememberedOperation made;
  made.hash = op.keyHash;
  made.font = frame.font;
  made.keyAt = op.keyAt;
  made.keyBytes = op.keyBytes;
  made.quadsAt = op.quadsAt;
  made.quads = quads;
  made.extent = extent;
  return made;
}

// Forgets what this frame did not reach: what lies where it was recorded is
// no longer the earlier frame's.
void EndFrameKeeping(bool overflowed) {
  EndBatchPlaces(overflowed);
  EndDrawList(overflowed);
  EndFrameMemory(overflowed);
}
}  // namespace

bool OpenTextFrame(TextFont& font) {
  CloseTextFrame();
  if (!font.device || !font.vertexBuffer || !font.frameVertexBuffer || !font.quadIndexBuffer ||
      !font.savedStateBlock || !font.textStateBlock || !font.panelStateBlock)
    return false;
  if (RingBuffer() != font.frameVertexBuffer) {
    ForgetTextFrameVertices();
    UseRingBuffer(font.frameVertexBuffer);
  }
  frame = FrameState{};
  StartHostValues();
  StartDrawList();
  ClearStaged();
  ReadFrameBlockStates(font);
  // Made with the other blocks, for a device that will not tell the host's values.
  if (!font.frameStateBlock) font.frameStateBlock = RecordFrameStateBlock(font);
  const bool hostValuesRead = ReadHostValues(font.device);
  if (!hostValuesRead) {
    // Without its own block the frame saves the whole state, as every operation does.
    const DWORD savedBlock = font.frameStateBlock ? font.frameStateBlock : font.savedStateBlock;
    // A refused capture leaves in the block the values it was recorded with, or
    // an earlier frame's: putting those back would not give the host its own.
    // No frame opens; each operation then tries its own bracket.
    if (FAILED(font.device->CaptureStateBlock(savedBlock))) return false;
    HoldCapturedHostValues(savedBlock);
  }
  // What the last frame laid out and remembered stays where it lies.
  StartLaidOutQuads();
  StartFrameMemory();
  StartBatchPlaces();
  frame.font = &font;
  frame.device = font.device;
  frame.mayMove = hostValuesRead && font.movingTextShader != 0 && font.movingPanelShader != 0;
  frame.fromConstants = font.constantTextShader != 0 && font.constantCornerBuffer &&
                        font.constantQuadsADraw != 0;
  return true;
}

void CloseTextFrame() {
  if (!frame.font) return;
  DrawEverything();
  PutBackHostValues(frame.device);
  EndFrameKeeping(frame.overflowed);
  frame.font = nullptr;
}

void ForgetTextFrameVertices() {
  ForgetFrameBlockStates();  // the blocks are made again, perhaps with the same tokens
  ForgetRing();
  ForgetBatchPlaces();
  ForgetDrawList();
  ForgetFrameMemory();
}

bool InTextFrame(const TextFont& font) { return frame.font == &font; }

void OpenFrameBatch(GlyphBatch& batch, const FrameDrawKey& key) {
  // A strip is one panel: it never joins a run, nor lets one continue past it.
  if (frame.quads != 0 && (!(key == frame.key) || key.primitive != D3DPT_TRIANGLELIST))
    DrawPending();
  frame.key = key;
  StartPiece(frame.quadCursor);
  batch.framed = true;
  batch.device = frame.device;
  batch.buffer = nullptr;
  batch.stride = key.stride;
  // Counted as the batch would count them drawn on its own, six a quad.
  batch.capacity = FrameRunQuads * QuadVertices;
  batch.locked = false;
  batch.vertices = nullptr;
  batch.count = frame.quads * QuadVertices;
}

void AppendFrameQuad(GlyphBatch& batch, const QuadCorners& q) {
  if (frame.quads >= FrameRunQuads) return;
  if (frame.quadCursor == FrameLaidOutQuads) {
    // Everything laid out so far is drawn before its quads are written over.
    DrawEverything();
    batch.count = 0;
    frame.overflowed = true;
    frame.quadCursor = frame.runStart = 0;
    ForgetPieces();
    StartPiece(0);
  }
  if (LayOutQuad(frame.quadCursor++, q)) {
    frame.runRewritten = true;
    PieceChanged();
  }
  ++frame.quads;
  batch.count += QuadVertices;
}

void FlushFrameBatch(GlyphBatch& batch) {
  DrawPending();
  batch.count = 0;
}

FrameOperation BeginFrameOperation(const FrameOperationArgs& args, const char*& text,
                                   size_t& storage) {
  FrameOperation op;
  // An operation inside another (a measure inside a draw) is the outer one's.
  if (!frame.font || frame.inOperation) return op;
  frame.inOperation = op.outermost = true;
  if (frame.overflowed) return op;
  op.quadsAt = frame.quadCursor;
  // Most operations are the last frame's at the same place: their texts are
  // compared where they lie. Any other is keyed by a copy of its text, and
  // found by that key wherever it came in the last frame.
  const RememberedOperation* earlier = FindOperationInPlace(op, args, text, storage, frame.font);
  if (!earlier) {
    WriteOperationKey(op, args, text, storage);
    earlier = FindLastFrameOperation(op, frame.font);
  }
  // Quads that would run past the end are laid out, and the frame overflows.
  if (earlier && earlier->quads <= FrameLaidOutQuads - frame.quadCursor) {
    Repeat(op, *earlier);
    RememberOperation(Made(op, earlier->quads, earlier->extent));
  }
  return op;
}

void EndFrameOperation(const FrameOperation& op, const TextExtent* extent) {
  if (!op.outermost) return;
  frame.inOperation = false;
  if (op.repeated || op.keyBytes == 0 || frame.overflowed) return;
  RememberOperation(Made(op, frame.quadCursor - op.quadsAt, extent ? *extent : TextExtent{}));
}
