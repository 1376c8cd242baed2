// The two vertex shaders with which the overlay frame draws vertices that
// lie in its ring at another place than the one they are drawn at: a text
// that only moved (the chat lines while the chat box opens, or when a line
// arrives) and a panel that moved or grew. They read the ring's screen or
// panel vertices as they lie, pre-transformed pixels, and place each corner
// at (x * sx + ox, y * sy + oy) in the target, the move the frame gives in
// constant c0 (MoveConstant). Colour, texture coordinates and depth pass
// through as the fixed pipeline passes them for pre-transformed vertices.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include "text/text_font.h"

// The constant register the shaders read the move from, and how many.
inline constexpr DWORD MoveConstantRegister = 0;
inline constexpr DWORD MoveConstantCount = 1;

// A corner of the ring's vertices, at (x, y), is drawn at (x * sx + ox, y * sy + oy).
struct PieceMove {
  float sx = 1.0f, sy = 1.0f, ox = 0.0f, oy = 0.0f;
  bool operator==(const PieceMove&) const = default;
};
inline constexpr PieceMove NoMove = {};

// The constant that draws a move in `viewport` (the device's): pixels of the
// target to clip space as the viewport maps them back, the move folded in.
struct MoveConstant {
  float c[4];
};
MoveConstant MoveConstantFor(const PieceMove& move, const D3DVIEWPORT8& viewport);

// Device objects (text_device_objects.cpp): both shaders, or neither when
// the device takes no vertex shader; the frame then uploads what moved.
HRESULT MakeMovingShaders(TextFont& font);
