// Reading and changing a loaded 32-bit PE image and COM function tables.
#pragma once
#include <windows.h>
#include <cstdint>

struct SectionInfo {
  uint32_t address;      // image base + section RVA
  uint32_t virtualSize;
};

// The NT headers of the image at `imageBase`, or null when a signature is missing.
IMAGE_NT_HEADERS32* GetImageHeaders(uintptr_t imageBase);

// Fills `info` for the first section whose name contains `name`; leaves it alone otherwise.
void FindSection(const char* name, uintptr_t imageBase, SectionInfo* info);

// Points the import entry of `function` from `module` at `replacement` and
// returns what it held, or null when the image imports no such function.
void* RedirectImportSlot(const char* module, const char* function, uintptr_t imageBase,
                         void* replacement);

// Replaces entry `slot` of the function table at pointer `tableIndex` of
// `object` and returns the entry it held.
void* RedirectInterfaceSlot(void* object, int tableIndex, void* replacement, int slot);
