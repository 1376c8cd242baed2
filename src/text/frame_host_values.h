// What the overlay frame knows of the device's vertex format (or vertex
// shader), its constant of a move and those of text drawn from constants,
// pixel shader, stream, indices and recorded block:
// the host's value of each, read when the frame opens, and what the device
// holds as far as the frame has set it. Put back when the frame closes: only
// what the frame changed, or, where the device would not tell its values,
// the block they were captured into.
//
// The states the recorded blocks set are tracked in frame_block_states.h;
// this file reads and puts back those too, through it.
#pragma once
#include <windows.h>
#include <d3d8.h>

// Forgets what the last frame read and set: nothing is held.
void StartHostValues();
// Reads the host's values of everything the frame may set but its matrices:
// the blocks' states, the vertex format, the pixel shader, stream 0 and the
// indices (and the constants, as the frame first sets them). The
// frame then sets only what differs from them and puts back only what it
// set. False, with nothing held, when the device will not tell them.
bool ReadHostValues(IDirect3DDevice8* device);
// Where the device would not tell its values: they were captured into
// `block`, which is applied when the frame closes.
void HoldCapturedHostValues(DWORD block);
// Puts back the host's values, as they were held; nothing when the frame
// changed nothing.
void PutBackHostValues(IDirect3DDevice8* device);

// Each makes the device hold what a draw needs, setting only what differs.
// False when the device refuses the block or a host's value: nothing is drawn.
bool UseBlock(IDirect3DDevice8* device, DWORD block);
void UseNoPixelShader(IDirect3DDevice8* device);
void UseVertexFormat(IDirect3DDevice8* device, DWORD fvf);
// Stream 0 as one of the frame's buffers (the ring, or the corners of text
// drawn from constants).
void UseStream(IDirect3DDevice8* device, IDirect3DVertexBuffer8* buffer, UINT stride);
// The indices as the frame's quad indices, from vertex `base` of the stream.
// False when the device holds no buffer of them: nothing is drawn.
bool UseIndices(IDirect3DDevice8* device, IDirect3DIndexBuffer8* buffer, UINT base);
// A draw from memory leaves no stream set, and no indices.
void StreamAndIndicesClearedByDraw();
// Makes the device's vertex shader constant of a move (moving_shaders.h)
// hold `constant`, the host's value read the first time. False when the
// device will not tell it: nothing is drawn moved then.
bool UseMoveConstant(IDirect3DDevice8* device, const float (&constant)[4]);
// Sets `count` constants from register `first` (FixedConstantRegister or
// after, constant_text_shader.h) to `values`, the host's values of those
// registers read first. False when the device will not tell them, or they
// run past those a draw from constants uses: nothing is drawn then.
struct ShaderConstant;
bool UseTextConstants(IDirect3DDevice8* device, DWORD first, const ShaderConstant* values,
                      DWORD count);
