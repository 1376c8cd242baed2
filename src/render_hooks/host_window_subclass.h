// The library's place in the game window's chain of procedures, and its title.
#pragma once
#include <windows.h>

// Puts HostWindowProc in front of the window's procedure, once: a window that
// already carries it keeps whatever was installed after it (Direct3D
// subclasses the focus window of a fullscreen device), so the chain never
// leads back into the library. A device on another window moves the library
// there only when it can leave the first window cleanly.
void SubclassHostWindow(HWND window);

// Gives the subclassed window its own procedure back, when the library's is
// still in front; one installed after it would be cut out, so the library then
// stays in the chain. True when the window no longer carries the library's.
bool LeaveHostWindow();

// Sets the window's caption directly, without a round through the chain of
// window procedures.
void SetHostTitle(HWND window);
