// The overlay's frame (see text_frame.h): its opening and closing, and its
// side of each drawing operation. What it keeps lives in files of their own:
//  - frame_host_values.h and frame_block_states.h: the host's values, read
//    (or captured) and put back, and what the device holds;
//  - frame_memory.h: this frame's record and the last frame's;
//  - frame_draws.h: pieces, draws, the buffer they are written into.
#include "text/text_frame.h"

#include "text/frame_block_states.h"
#include "text/frame_draws.h"
#include "text/frame_host_values.h"
#include "text/frame_memory.h"

namespace {
struct FrameState {
  TextFont* font = nullptr;  // the font that opened the frame; null while none is open
  IDirect3DDevice8* device = nullptr;
  bool inOperation = false;  // an operation inside another is the outer one's
  bool apart = false;        // SetFrameDrawsApart
  RememberedOperation operation = {};  // the outermost operation's key, as it began
};
FrameState frame;
}  // namespace

bool OpenTextFrame(TextFont& font) {
  CloseTextFrame();
  if (!font.device || !font.vertexBuffer || !font.frameVertexBuffer || !font.quadIndexBuffer ||
      !font.savedStateBlock || !font.textStateBlock || !font.panelStateBlock)
    return false;
  IDirect3DDevice8* device = font.device;
  ReadFrameBlockStates(font);
  if (!ReadHostObjects(device)) return false;
  if (!ReadHostValues(device) && !CaptureHostValues(device, font.frameStateBlock)) {
    PutBackHostValues(device);  // nothing set: only lets go of what was read
    return false;
  }
  StartFrameRecord(font);
  StartFrameDraws(font);
  frame = FrameState{&font, device};
  return true;
}

void CloseTextFrame() {
  if (!frame.font) return;
  const bool complete = FinishFrameDraws();
  PutBackHostValues(frame.device);
  EndFrameRecord(complete);
  frame.font = nullptr;
}

void ForgetTextFrameVertices() {
  ForgetFrameBlockStates();  // the blocks are made again, perhaps with the same tokens
  ForgetFrameRecords();
  ForgetFrameDraws();
}

bool InTextFrame(const TextFont& font) { return frame.font == &font; }

void SetFrameDrawsApart(bool apart) { frame.apart = apart; }

void OpenFrameBatch(GlyphBatch& batch, const FrameDrawKey& key) {
  FrameDrawKey drawn = key;
  drawn.apart = frame.apart;
  BeginPiece(drawn);
  batch = GlyphBatch{};
  batch.framed = true;
  batch.device = frame.device;
  batch.stride = key.stride;
}

void AppendFrameQuad(GlyphBatch&, const QuadCorners& q) { AddQuad(q); }

void CloseFrameBatch(GlyphBatch& batch) {
  if (!batch.framed) return;
  batch.framed = false;
  EndPiece();
}

FrameOperation BeginFrameOperation(const FrameOperationArgs& args, const char*& text,
                                   size_t& storage) {
  FrameOperation op;
  if (!frame.font || frame.inOperation) return op;
  frame.inOperation = op.outermost = true;
  RememberedOperation& key = frame.operation;
  const RememberedOperation* earlier = FindOperation(args, text, storage, key, op.keyed);
  if (!earlier) return op;
  AddQuads(LastFrame().quads + earlier->quadsAt, earlier->quads, earlier->bounds);
  op.repeated = true;
  op.extent = earlier->extent;
  frame.inOperation = false;  // nothing is left for the operation to do: it ends here
  key.quads = earlier->quads;
  key.extent = earlier->extent;
  key.bounds = earlier->bounds;
  RememberOperation(key);
  return op;
}

void EndFrameOperation(const FrameOperation& op, const TextExtent* extent) {
  if (!op.outermost) return;
  frame.inOperation = false;
  if (op.repeated) return;
  RememberedOperation made = frame.operation;
  if (!op.keyed) made.args.kind = 0;  // read where it lies: never found again
  const UINT quads = ThisFrame().quadCount;
  made.quads = quads >= made.quadsAt ? quads - made.quadsAt : 0;
  if (extent) made.extent = *extent;
  made.bounds = PieceBounds();
  RememberOperation(made);
}
