// Counts the heap allocations a loaded library makes: its import entries of
// the C runtime's allocators (malloc, calloc, realloc, _strdup) are pointed at
// counting wrappers. The library links its C++ runtime statically, so its
// operator new reaches the heap through these same imports.
#pragma once
#include <windows.h>

// False when the library's import table cannot be read or written.
bool CountLibraryAllocations(HMODULE library);
LONG LibraryAllocationsSoFar();
