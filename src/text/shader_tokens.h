// The tokens of the overlay frame's vertex shaders (moving_shaders.h,
// constant_text_shader.h): a register written and a register read, and the
// masks and swizzles they use.
#pragma once
#include <windows.h>
#include <d3d8.h>

constexpr DWORD ShaderDestination(D3DSHADER_PARAM_REGISTER_TYPE type, DWORD reg, DWORD mask) {
  return 0x80000000u | static_cast<DWORD>(type) | mask | reg;
}
constexpr DWORD ShaderSource(D3DSHADER_PARAM_REGISTER_TYPE type, DWORD reg, DWORD swizzle,
                             DWORD mode = D3DVS_ADDRMODE_ABSOLUTE) {
  return 0x80000000u | static_cast<DWORD>(type) | swizzle | mode | reg;
}

inline constexpr DWORD WriteX = D3DSP_WRITEMASK_0;
inline constexpr DWORD WriteXY = D3DSP_WRITEMASK_0 | D3DSP_WRITEMASK_1;
inline constexpr DWORD WriteZW = D3DSP_WRITEMASK_2 | D3DSP_WRITEMASK_3;
inline constexpr DWORD SwizzleXXXX = D3DVS_X_X | D3DVS_Y_X | D3DVS_Z_X | D3DVS_W_X;
inline constexpr DWORD SwizzleZWZW = D3DVS_X_Z | D3DVS_Y_W | D3DVS_Z_Z | D3DVS_W_W;
inline constexpr DWORD SwizzleXYXY = D3DVS_X_X | D3DVS_Y_Y | D3DVS_Z_X | D3DVS_W_Y;
inline constexpr DWORD SwizzleZZZZ = D3DVS_X_Z | D3DVS_Y_Z | D3DVS_Z_Z | D3DVS_W_Z;
