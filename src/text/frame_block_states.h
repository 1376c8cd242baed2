// What the overlay frame knows of the device's state between its draws (see
// text_frame.h): the settings of the font's two recorded blocks over one list
// of the states either sets. The frame applies the first block it needs;
// going from one block to the other then sets only the states whose values
// differ, which is exact: applying a recorded block changes what it records
// and nothing else, so the device holds the other block's values for the rest.
#pragma once
#include <windows.h>
#include <d3d8.h>

class TextFont;

// At the frame's opening: reads the font's blocks' settings (again only when
// its blocks, atlas or flags changed) and knows nothing the device holds yet.
void ReadFrameBlockStates(const TextFont& font);
// The blocks are made again, perhaps under the same tokens: read them anew.
void ForgetFrameBlockStates();
// Makes `block` the one the device holds: applied when it is the frame's
// first or its settings are not known, else only the states that differ
// set. False, with nothing set, when the device refuses the apply.
bool UseFrameBlock(IDirect3DDevice8* device, DWORD block, bool first);
// The culling and filtering a draw asks for, set where the device is not
// known to hold them.
void SetFrameDrawSettings(IDirect3DDevice8* device, DWORD cullMode, bool smooth);
