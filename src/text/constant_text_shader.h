// The vertex shader with which the overlay frame draws a screen text that
// changed since the last frame from vertex shader constants instead of
// vertices: each quad's corners, its glyph's place in the atlas and its
// colour go in three constants, read through a buffer made once that holds,
// for each quad a draw may hold, its six corners as the edges they take and
// the quad whose constants they read.
//
// On a device that processes vertices in software, Wine's Direct3D keeps
// every vertex buffer in system memory, and each lock of one, and each
// DrawPrimitiveUP, waits until its command thread has drawn everything
// queued before it. Constants go into the queue with the call, and a draw
// from a buffer never locked again waits for nothing. Only such a device
// draws from constants.
//
// A corner is placed as the moving text shader places it with no move
// (moving_shaders.h, whose constant c0 holds), so a piece is drawn from
// constants only where a move could draw it (frame_piece_moves.h). A colour
// goes from 0..255 to 0..1 as c / 255: on Wine's and DXVK's Direct3D that
// gives the pixels of the same colour in the vertices, every channel value
// at every alpha the atlas holds.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include "text/quad_writers.h"
#include "text/text_font.h"

// c1 holds the depth and the fixed parts of the outputs; each quad's three
// constants follow from c2 on.
inline constexpr DWORD FixedConstantRegister = 1;
inline constexpr DWORD QuadConstantRegister = 2;
inline constexpr UINT ConstantsAQuad = 3;
// Quads one draw from constants holds, at most (fewer where the device holds
// fewer constants: TextFont::constantQuadsADraw).
inline constexpr UINT MostConstantQuadsADraw = 84;

struct ShaderConstant {
  float c[4];
};
// c1: (depth, 1, 0, 1).
ShaderConstant FixedConstant();
// A quad's three constants: its corners (left, top, right, bottom) in pixels,
// its glyph's (left, top, right, bottom) in the atlas, and its colour.
void WriteQuadConstants(ShaderConstant* out, const GlyphCoords& g, const QuadCorners& q);

// One corner of the buffer: (1 - r, 1 - b, r, b) where r and b are 1 for a
// right and a bottom corner, 0 otherwise, and the quad's first constant
// counted from QuadConstantRegister.
struct ConstantCorner {
  float take[4];
  float quad;
};

// Device objects (text_device_objects.cpp): the shader and its buffer, or
// neither when the device processes vertices in hardware (a draw from
// memory then waits for nothing, and costs less) or takes no vertex shader;
// what changed is then drawn from memory.
HRESULT MakeConstantTextShader(TextFont& font);
