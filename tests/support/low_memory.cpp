#include "low_memory.h"

#include <cstdint>

void* AllocateLow(size_t size, DWORD type, DWORD protect) {
#if defined(_WIN64)
  // Tried at 16 MiB steps from 256 MiB, where a 64-bit process's low range is
  // mostly free.
  for (uintptr_t at = 0x10000000; at + size <= 0xF0000000; at += 0x01000000)
    if (void* p = VirtualAlloc(reinterpret_cast<void*>(at), size, type, protect)) return p;
  return nullptr;
#else
  return VirtualAlloc(nullptr, size, type, protect);
#endif
}
