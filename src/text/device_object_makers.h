// The makers of the renderer's device objects (text_device_resources.cpp),
// and what its recorded blocks set. text_device_objects.cpp runs the makers
// in its list's order after every reset.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstddef>
#include <cstdint>

class TextFont;

// The culling each recorded block sets.
inline constexpr DWORD TextBlockCullMode = D3DCULL_CCW;
inline constexpr DWORD PanelBlockCullMode = D3DCULL_NONE;

// Each fills its field of `font` on `font.device`. Only the vertex buffer's
// failure is reported, and it ends the making: no drawing operation runs
// without that buffer. The others leave their field empty.
HRESULT MakeTextVertexBuffer(TextFont& font);
// The overlay frame's dynamic vertex buffer, and the static indices of its
// quads: quad i is corners 4i to 4i + 3, as two triangles (QuadTriangleCorners).
HRESULT MakeFrameVertexBuffer(TextFont& font);
HRESULT MakeQuadIndexBuffer(TextFont& font);
// A D3DSBT_ALL block holding the device's state as it is now.
HRESULT MakeSavedStateBlock(TextFont& font);
HRESULT RecordTextStateBlock(TextFont& font);
HRESULT RecordPanelStateBlock(TextFont& font);

// A block of the states the overlay frame may change, for a device that
// will not tell them: both recorded blocks' render and stage states and
// viewport, and the vertex format and pixel shader; no texture, stream or
// indices, so that a capture holds no reference to the host's objects.
// Capturing it saves just the host's values of those; left 0 when the device
// refuses to record it. Its recorded values are never applied.
HRESULT RecordFrameStateBlock(TextFont& font);

// One setting a recorded block makes, as the block leaves it: a render state,
// a state of a texture stage, stage 0's texture, or the viewport (its origin
// at 0, depths 0 to 1, the value its width above its height).
enum class BlockSettingKind : uint32_t { Render, Stage, Texture, Viewport };
struct BlockSetting {
  BlockSettingKind kind;
  DWORD stage;
  DWORD state;
  uint64_t value;
};
inline constexpr size_t MaxBlockSettings = 64;
// The settings of the font's text or panel block, each once (at most
// MaxBlockSettings); 0 for any other token. The viewport is among them only
// while the block is the last of its kind recorded.
size_t RecordedBlockSettings(const TextFont& font, DWORD block, BlockSetting* out);
