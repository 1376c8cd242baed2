// The vertices of the overlay frame's draws, made from their laid-out quads
// with the quad writers (quad_writers.h).
#pragma once
#include <windows.h>

#include "text/frame_draw_list.h"
#include "text/frame_world_staging.h"
#include "text/text_font.h"

// The draw's vertices, its stretches one after the other (panels joined into
// one strip), into `out`.
void WriteDrawVertices(BYTE* out, const WaitingDraw& draw, const GlyphCoords* glyphs);
// The staged world text's vertices, each run's corners moved by its world matrix.
void WriteStagedVertices(BYTE* out, const StagedWorld& staged, const GlyphCoords* glyphs);
