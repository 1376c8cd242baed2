// What the overlay frame tells its draws and its operations apart by. Both
// are compared byte for byte, so neither may hold padding.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstdint>

// How a frame draw is made: the recorded block it needs and the settings an
// operation makes on top of it. Quads of one key may share a draw.
struct FrameDrawKey {
  DWORD block;  // textStateBlock or panelStateBlock
  DWORD fvf;
  UINT stride;
  DWORD cullMode;   // the block's own, or none for DRAW_NO_CULL
  uint32_t smooth;  // linear filtering of the atlas (DRAW_SMOOTH)
  uint32_t apart;   // drawn apart (SetFrameDrawsApart): shares no draw with quads that are not
  bool operator==(const FrameDrawKey&) const = default;
};
static_assert(sizeof(FrameDrawKey) == 24, "compared byte for byte: no padding");

// An operation's arguments; with the bytes its text was read from, its key.
struct FrameOperationArgs {
  uint32_t kind;
  uint32_t flags;
  float values[4];  // the position, wrap and colour arguments, by kind
  D3DCOLOR colour;
  uint32_t unused;
  uint64_t storage;  // the text's storage, which bounds what reading it may take
};
static_assert(sizeof(FrameOperationArgs) == 40, "compared byte for byte: no padding");
inline constexpr uint32_t FrameScreenText = 1, FrameWorldText = 2, FrameMeasure = 3;
