// Seams for the calls a test must be able to stand in for: ending the process
// and the modal message box of a failed attach.
#pragma once
#include <windows.h>

using ExitProcessSeam = void (*)(UINT exitCode);
using MessageBoxSeam = int (*)(const char* text, const char* caption);

extern ExitProcessSeam exitHostProcess;  // ExitProcess unless a test replaced it
extern MessageBoxSeam showFatalMessage;  // MessageBoxA(no owner, MB_OK) unless replaced
