// The save-and-restore bracket around a drawing operation outside the
// overlay frame (text_device_resources.cpp): the host's whole state is saved,
// a recorded block applied, and the saved state put back at the end.
#pragma once
#include <windows.h>
#include <d3d8.h>
#include <cstdint>

class TextFont;

// Saves the host's whole state, then applies one of the recorded blocks. A
// failure (no saved or recorded block, the capture or the apply refused)
// leaves the host's state as it was: the caller then draws nothing and does
// not close the bracket.
HRESULT OpenStateBracket(TextFont& font, DWORD recordedBlock);
// OpenStateBracket, then what every drawing operation sets on top of its
// block: its vertex format, no pixel shader, the vertex buffer as its stream
// of `stride`, and linear filtering of the atlas for DRAW_SMOOTH.
HRESULT OpenOperationBracket(TextFont& font, DWORD recordedBlock, DWORD fvf, UINT stride,
                             uint32_t drawFlags);
// Puts back the state saved when the bracket opened.
void CloseStateBracket(TextFont& font);
