// What the overlay frame knows of the device's state between its draws (see
// text_frame.h): the settings of the font's two recorded blocks over one list
// of the states either sets. The frame applies the first block it needs;
// going from one block to the other then sets only the states whose values
// differ, which is exact: applying a recorded block changes what it records
// and nothing else, so the device holds the other block's values for the rest.
//
// Buys: no capture and no apply of a block in a frame where the device tells
// its states, and a call only for a state whose value differs.
#pragma once
#include <windows.h>
#include <d3d8.h>

class TextFont;

// At the frame's opening: reads the font's blocks' settings (again only when
// its blocks, atlas or flags changed) and knows nothing the device holds yet.
void ReadFrameBlockStates(const TextFont& font);
// From now on the host's value of each state either block sets is read the
// first time the frame would set that state, so that the frame sets only the
// states whose values differ, its first block included, and puts back only
// what it set (PutBackHostStates) instead of capturing and applying a block.
// False, with nothing read, when the blocks' settings are not known or the
// device will not tell (a pure device).
bool ReadHostStates(IDirect3DDevice8* device);
// Puts back the host's value of each state the frame set since
// ReadHostStates, and lets go of the texture it read.
void PutBackHostStates(IDirect3DDevice8* device);
// The blocks are made again, perhaps under the same tokens: read them anew.
void ForgetFrameBlockStates();
// Makes `block` the one the device holds: applied when it is the frame's
// first (and the host's values are not read) or its settings are not known,
// else only the states that differ set. False when the device refuses the
// apply, or a host's value, or when the host's values are read and the
// block's settings are not known: what it would set could not be put back.
bool UseFrameBlock(IDirect3DDevice8* device, DWORD block, bool first);
// The culling and filtering a draw asks for, set where the device is not
// known to hold them; the filtering only when the draw's pixels read the
// atlas (`sampled`: not a panel's). False when a host's value could not be
// read: the draw is then left out.
bool SetFrameDrawSettings(IDirect3DDevice8* device, DWORD cullMode, bool smooth, bool sampled);
