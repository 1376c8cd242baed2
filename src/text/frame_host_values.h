// What the overlay frame knows of the device's texture, vertex format, pixel
// shader, stream, indices and recorded block: the host's value of each, read
// when the frame opens, and what the device holds as far as the frame has
// set it. Put back when the frame closes: only what the frame changed.
// Where the device will not tell its render or stage states, those (and the
// vertex format and pixel shader) are captured into the frame's block
// instead, applied when the frame closes; the host's texture, stream and
// indices with their base vertex index are still read and put back by hand,
// as a recorded block may not keep the base vertex index, and the frame's
// block holds no reference to the host's objects past the frame.
//
// Buys: no capture and no apply of a block in a frame on a device that tells
// its states; a setting the device already holds costs no call.
//
// The states of the recorded blocks are tracked in frame_block_states.h;
// this file reads and puts back those too, through it.
#pragma once
#include <windows.h>
#include <d3d8.h>

// Reads the host's stream 0 and indices, held until put back; false, with
// nothing held, when the device will not tell them (no frame then).
bool ReadHostObjects(IDirect3DDevice8* device);
// Reads the host's states, vertex format and pixel shader; false, with
// nothing read, when the device will not tell them.
bool ReadHostValues(IDirect3DDevice8* device);
// Where the device would not tell them: captures them into `block` and reads
// the host's texture; false, with nothing held, when either is refused.
bool CaptureHostValues(IDirect3DDevice8* device, DWORD block);
// Puts back the host's values and lets go of every reference to its objects.
void PutBackHostValues(IDirect3DDevice8* device);

// Each makes the device hold what a draw needs, setting only what differs.
// False when the device refuses the block or a host's value: nothing is drawn.
bool UseBlock(IDirect3DDevice8* device, DWORD block);
void UseNoPixelShader(IDirect3DDevice8* device);
void UseVertexFormat(IDirect3DDevice8* device, DWORD fvf);
void UseStream(IDirect3DDevice8* device, IDirect3DVertexBuffer8* buffer, UINT stride);
void UseIndices(IDirect3DDevice8* device, IDirect3DIndexBuffer8* buffer, UINT base);
