#pragma once
#include "render_hooks/interception_state.h"

IDirect3D8* WINAPI InterceptDirect3DCreate8(UINT sdkVersion);
HRESULT STDMETHODCALLTYPE InterceptCreateDevice(IDirect3D8* self, UINT adapter, D3DDEVTYPE type,
                                                HWND focusWindow, DWORD behaviorFlags,
                                                D3DPRESENT_PARAMETERS* presentation,
                                                IDirect3DDevice8** returnedDevice);
HRESULT STDMETHODCALLTYPE InterceptReset(IDirect3DDevice8* self,
                                         D3DPRESENT_PARAMETERS* presentation);
HRESULT STDMETHODCALLTYPE InterceptEndScene(IDirect3DDevice8* self);
