// One call's glyph quads (text_batch.cpp): written into the renderer's
// vertex buffer and drawn each time it fills and when the text ends, or,
// inside the overlay's frame (text_frame.h), handed to the frame instead.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include "text/quad_writers.h"

// A failed lock leaves `vertices` null: quads are then dropped, never written
// through it, until the next successful lock.
struct GlyphBatch {
  IDirect3DDevice8* device = nullptr;
  IDirect3DVertexBuffer8* buffer = nullptr;
  UINT stride = 0;
  UINT capacity = 0;  // whole vertices the buffer holds
  bool locked = false;
  BYTE* vertices = nullptr;
  UINT count = 0;     // vertices written since the last lock
  bool framed = false;  // handed to the overlay frame
  const D3DMATRIX* world = nullptr;  // what world quads are moved by, if anything
};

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
// Unlocks and draws what was written; inside the frame, hands the quads to
// one of its draws.
void CloseBatch(GlyphBatch& batch);
