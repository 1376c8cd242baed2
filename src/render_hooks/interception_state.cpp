#include "render_hooks/interception_state.h"

Direct3DCreate8Fn previousDirect3DCreate8 = nullptr;
CreateDeviceFn previousCreateDevice = nullptr;
EndSceneFn previousEndScene = nullptr;
ResetFn previousReset = nullptr;
SetTransformFn previousSetTransform = nullptr;
ReleaseFn previousRelease = nullptr;
WNDPROC previousWindowProc = nullptr;
HWND subclassedWindow = nullptr;
HWND hostWindow = nullptr;
IDirect3DDevice8* capturedDevice = nullptr;
