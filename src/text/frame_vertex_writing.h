// The vertices of the overlay frame's draws, made from their laid-out quads
// with the quad writers (quad_writers.h).
#pragma once
#include <windows.h>

#include "text/frame_draw_list.h"
#include "text/frame_world_staging.h"
#include "text/text_font.h"

// The vertices of a piece: `quads` laid-out quads from `first`, drawn as
// `key` says, into `out`: each quad's four corners (frame_draw_shape.h).
void WritePieceVertices(BYTE* out, const FrameDrawKey& key, UINT first, UINT quads,
                        const GlyphCoords* glyphs);
// The constants of a screen text's piece drawn from constants
// (constant_text_shader.h): three a quad.
struct ShaderConstant;
void WritePieceConstants(ShaderConstant* out, UINT first, UINT quads, const GlyphCoords* glyphs);
// The staged world text's vertices, each run's corners moved by its world matrix.
void WriteStagedVertices(BYTE* out, const StagedWorld& staged, const GlyphCoords* glyphs);
