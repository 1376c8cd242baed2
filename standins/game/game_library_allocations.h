// Counts the heap allocations a loaded library makes: its import entries of
// the C runtime's allocators (malloc, calloc, realloc, _strdup) are pointed at
// counting wrappers. The library links its C++ runtime statically, so its
// operator new reaches the heap through these same imports. Its free is
// counted too, so that the bytes it holds are known.
#pragma once
#include <windows.h>

// False when the library's import table cannot be read or written.
bool CountLibraryAllocations(HMODULE library);
LONG LibraryAllocationsSoFar();

// The library's heap blocks allocated since its imports were counted: the
// bytes live now and at most, and blocks past the table's room (not in them).
struct LibraryHeapFigures {
  long long liveBytes = 0;
  long long peakBytes = 0;
  long untracked = 0;
};
LibraryHeapFigures LibraryHeap();
