#include "game_library_allocations.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {
volatile LONG allocations = 0;

// The library's live blocks, by address, with their sizes: a block freed that
// the library allocated before its imports were counted (while it attached)
// is not in the table, and takes nothing off the live bytes.
constexpr int kTrackedBlocks = 4096;
struct Block {
  void* address;
  size_t size;
};
Block blocks[kTrackedBlocks];
int blockCount = 0;
LibraryHeapFigures heap;
CRITICAL_SECTION blocksLock;
bool counting = false;

void Track(void* address) {
  if (!address) return;
  EnterCriticalSection(&blocksLock);
  const size_t size = _msize(address);
  if (blockCount < kTrackedBlocks) blocks[blockCount++] = {address, size};
  else ++heap.untracked;
  heap.liveBytes += size;
  if (heap.liveBytes > heap.peakBytes) heap.peakBytes = heap.liveBytes;
  LeaveCriticalSection(&blocksLock);
}

void Untrack(void* address) {
  if (!address) return;
  EnterCriticalSection(&blocksLock);
  for (int i = 0; i < blockCount; ++i) {
    if (blocks[i].address != address) continue;
    heap.liveBytes -= blocks[i].size;
    blocks[i] = blocks[--blockCount];
    break;
  }
  LeaveCriticalSection(&blocksLock);
}

using MallocCall = void*(__cdecl*)(size_t);
using CallocCall = void*(__cdecl*)(size_t, size_t);
using ReallocCall = void*(__cdecl*)(void*, size_t);
using StrdupCall = char*(__cdecl*)(const char*);
using FreeCall = void(__cdecl*)(void*);
MallocCall realMalloc = nullptr;
FreeCall realFree = nullptr;
CallocCall realCalloc = nullptr;
ReallocCall realRealloc = nullptr;
StrdupCall realStrdup = nullptr;

void* __cdecl CountedMalloc(size_t size) {
  InterlockedIncrement(&allocations);
  void* block = realMalloc(size);
  Track(block);
  return block;
}
void* __cdecl CountedCalloc(size_t count, size_t size) {
  InterlockedIncrement(&allocations);
  void* block = realCalloc(count, size);
  Track(block);
  return block;
}
void* __cdecl CountedRealloc(void* block, size_t size) {
  InterlockedIncrement(&allocations);
  void* moved = realRealloc(block, size);
  if (moved || size == 0) Untrack(block);
  Track(moved);
  return moved;
}
char* __cdecl CountedStrdup(const char* text) {
  InterlockedIncrement(&allocations);
  char* copy = realStrdup(text);
  Track(copy);
  return copy;
}
void __cdecl CountedFree(void* block) {
  Untrack(block);
  realFree(block);
}

template <typename Call>
bool Replace(void** entry, Call counted, Call* real) {
  DWORD previous = 0;
  if (!VirtualProtect(entry, sizeof(void*), PAGE_READWRITE, &previous)) return false;
  *real = reinterpret_cast<Call>(*entry);
  *entry = reinterpret_cast<void*>(counted);
  VirtualProtect(entry, sizeof(void*), previous, &previous);
  return true;
}

bool RedirectEntry(const char* name, void** entry) {
  if (strcmp(name, "malloc") == 0) return Replace(entry, &CountedMalloc, &realMalloc);
  if (strcmp(name, "calloc") == 0) return Replace(entry, &CountedCalloc, &realCalloc);
  if (strcmp(name, "realloc") == 0) return Replace(entry, &CountedRealloc, &realRealloc);
  if (strcmp(name, "_strdup") == 0) return Replace(entry, &CountedStrdup, &realStrdup);
  if (strcmp(name, "free") == 0) return Replace(entry, &CountedFree, &realFree);
  return true;
}
}  // namespace

bool CountLibraryAllocations(HMODULE library) {
  if (!counting) InitializeCriticalSection(&blocksLock);
  counting = true;
  auto* base = reinterpret_cast<BYTE*>(library);
  if (!base) return false;
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return false;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       d->Name != 0; ++d) {
    if (d->OriginalFirstThunk == 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* entries = reinterpret_cast<void**>(base + d->FirstThunk);
    for (size_t i = 0; names[i].u1.AddressOfData != 0; ++i) {
      if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
      if (!RedirectEntry(reinterpret_cast<const char*>(byName->Name), &entries[i])) return false;
    }
  }
  return realMalloc != nullptr;
}

LONG LibraryAllocationsSoFar() { return allocations; }

LibraryHeapFigures LibraryHeap() {
  if (!counting) return {};
  EnterCriticalSection(&blocksLock);
  const LibraryHeapFigures figures = heap;
  LeaveCriticalSection(&blocksLock);
  return figures;
}
