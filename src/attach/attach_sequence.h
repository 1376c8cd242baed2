#pragma once
#include <windows.h>

extern HMODULE hostModule;
extern HANDLE linkMapping;

// Connects the library to the host and the client; false after showing the
// message of the first step that failed, with what it had done put back.
bool AttachToHost();
void DetachFromHost();
