// What a drawing operation works with, gathered: the vertex formats, the
// device objects' makers and recorded settings, the bracket around a call, a
// batch of glyph quads, the quad writers, world-space placement and the
// overlay frame's side of each operation. Each lives in its own header.
#pragma once
#include "text/device_object_makers.h"
#include "text/glyph_batch.h"
#include "text/quad_writers.h"
#include "text/state_bracket.h"
#include "text/text_font.h"
#include "text/text_frame.h"
#include "text/text_vertex_formats.h"
#include "text/world_transforms.h"
