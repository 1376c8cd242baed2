#include "game_library_allocations.h"

#include <cstdlib>
#include <cstring>

namespace {
volatile LONG allocations = 0;

using MallocCall = void*(__cdecl*)(size_t);
using CallocCall = void*(__cdecl*)(size_t, size_t);
using ReallocCall = void*(__cdecl*)(void*, size_t);
using StrdupCall = char*(__cdecl*)(const char*);
MallocCall realMalloc = nullptr;
CallocCall realCalloc = nullptr;
ReallocCall realRealloc = nullptr;
StrdupCall realStrdup = nullptr;

void* __cdecl CountedMalloc(size_t size) {
  InterlockedIncrement(&allocations);
  return realMalloc(size);
}
void* __cdecl CountedCalloc(size_t count, size_t size) {
  InterlockedIncrement(&allocations);
  return realCalloc(count, size);
}
void* __cdecl CountedRealloc(void* block, size_t size) {
  InterlockedIncrement(&allocations);
  return realRealloc(block, size);
}
char* __cdecl CountedStrdup(const char* text) {
  InterlockedIncrement(&allocations);
  return realStrdup(text);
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
  return true;
}
}  // namespace

bool CountLibraryAllocations(HMODULE library) {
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
