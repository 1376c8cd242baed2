#pragma once
#include <windows.h>

// Takes the host window's key and character messages first: hotkeys and chat typing.
LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
