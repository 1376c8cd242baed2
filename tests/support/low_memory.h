// Memory at a 32-bit address, as the host's own memory is: its player table,
// its peds and its code. In a 64-bit process the allocator may place memory
// anywhere (Wine 10 puts a thread's stack and the heap above 4 GiB), where a
// host's 32-bit address could not name it, so tests that stand for host memory
// ask for it below 4 GiB explicitly.
#pragma once
#include <windows.h>

#include <cstddef>

// Reserves (and with MEM_COMMIT in `type`, commits) `size` bytes below 4 GiB;
// null if no such range is free. Freed with VirtualFree(p, 0, MEM_RELEASE).
void* AllocateLow(size_t size, DWORD type, DWORD protect);
