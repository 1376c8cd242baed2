// The vertices of the overlay frame's draws: see frame_vertex_writing.h.
#include "text/frame_vertex_writing.h"

#include <cstring>

#include "text/frame_draw_shape.h"
#include "text/frame_quads.h"
#include "text/quad_writers.h"

void WriteDrawVertices(BYTE* out, const WaitingDraw& draw, const GlyphCoords* glyphs) {
  const FrameDrawKey& key = draw.key;
  const bool strip = key.primitive == D3DPT_TRIANGLESTRIP;
  const UINT step = VerticesPerQuad(key) * key.stride;
  bool first = true;
  for (int s = 0; s < draw.stretches; ++s) {
    const QuadCorners* quads = LaidOutQuads(draw.stretch[s].first);
    for (UINT i = 0; i < draw.stretch[s].quads; ++i) {
      const QuadCorners& q = quads[i];
      if (strip && !first) {
        // The last corner before, then this panel's first corner twice.
        std::memcpy(out, out - key.stride, key.stride);
        out += key.stride;
        WritePanel(out + key.stride, q);
        std::memcpy(out, out + key.stride, key.stride);
        out += key.stride + step;
      } else {
        if (key.fvf == PanelVertexFormat) WritePanel(out, q);
        else if (key.fvf == WorldVertexFormat) WriteWorldQuad(out, glyphs[q.glyph], q, nullptr);
        else WriteScreenQuad(out, glyphs[q.glyph], q);
        out += step;
      }
      first = false;
    }
  }
}

void WriteStagedVertices(BYTE* out, const StagedWorld& staged, const GlyphCoords* glyphs) {
  for (int r = 0; r < staged.runs; ++r) {
    const StagedRun& run = staged.run[r];
    const QuadCorners* quads = LaidOutQuads(run.first);
    for (UINT i = 0; i < run.quads; ++i, out += QuadVertices * sizeof(WorldVertex))
      WriteWorldQuad(out, glyphs[quads[i].glyph], quads[i], &run.world);
  }
}
