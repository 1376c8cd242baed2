// The vertices of the overlay frame's draws: see frame_vertex_writing.h.
#include "text/frame_vertex_writing.h"

#include "text/constant_text_shader.h"
#include "text/frame_draw_shape.h"
#include "text/frame_quads.h"
#include "text/quad_writers.h"

// Reads this frame's quads, so it must run while they are still laid out; `out` needs `quads`
// times `step` bytes. The strip test comes first: a panel is written without looking up a glyph,
// whatever its vertex format.
void WritePieceVertices(BYTE* out, const FrameDrawKey& key, UINT first, UINT quads,
                        const GlyphCoords* glyphs) {
  const UINT step = PieceVerticesPerQuad * key.stride;
  const QuadCorners* quad = LaidOutQuads(first);
  for (UINT i = 0; i < quads; ++i, out += step) {
    const QuadCorners& q = quad[i];
    if (key.primitive == D3DPT_TRIANGLESTRIP) {
      WritePanel(out, q);
    } else if (key.fvf == WorldVertexFormat) {
      // No matrix is passed here, whereas WriteStagedVertices hands over the one of each run.
      WriteWorldQuad(out, glyphs[q.glyph], q, nullptr);
    } else {
      WriteScreenQuad(out, glyphs[q.glyph], q);
    }
  }
}

// Each quad advances `out` by ConstantsAQuad, so at three a quad ten quads fill 30 constants.
void WritePieceConstants(ShaderConstant* out, UINT first, UINT quads, const GlyphCoords* glyphs) {
  const QuadCorners* quad = LaidOutQuads(first);
  for (UINT i = 0; i < quads; ++i, out += ConstantsAQuad)
    WriteQuadConstants(out, glyphs[quad[i].glyph], quad[i]);
}

// `out` carries on from one run to the next without a gap, so the vertices of all runs lie
// together for one draw, in the order they were staged.
void WriteStagedVertices(BYTE* out, const StagedWorld& staged, const GlyphCoords* glyphs) {
  for (int r = 0; r < staged.runs; ++r) {
    const StagedRun& run = staged.run[r];
    const QuadCorners* quads = LaidOutQuads(run.first);
    for (UINT i = 0; i < run.quads; ++i, out += PieceVerticesPerQuad * sizeof(WorldVertex))
      WriteWorldQuad(out, glyphs[quads[i].glyph], quads[i], &run.world);
  }
}
