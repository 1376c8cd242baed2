// Reading and changing a loaded PE image of this build's own architecture
// (PE32 in the 32-bit build, PE32+ in the 64-bit one) and COM function tables.
#pragma once
#include <windows.h>
#include <cstdint>

// The image layout of this build's architecture: headers and the width of an
// import lookup entry, with its by-ordinal flag.
#if defined(_WIN64)
using ImageNtHeaders = IMAGE_NT_HEADERS64;
using ImportLookupEntry = uint64_t;
inline constexpr ImportLookupEntry ImportByOrdinalFlag = IMAGE_ORDINAL_FLAG64;
#else
using ImageNtHeaders = IMAGE_NT_HEADERS32;
using ImportLookupEntry = uint32_t;
inline constexpr ImportLookupEntry ImportByOrdinalFlag = IMAGE_ORDINAL_FLAG32;
#endif

struct SectionInfo {
  uintptr_t address;     // image base + section RVA
  uint32_t virtualSize;
};

// The NT headers of the image at `imageBase`, or null when a signature is missing.
ImageNtHeaders* GetImageHeaders(uintptr_t imageBase);

// Fills `info` for the first section whose name contains `name`; leaves it alone otherwise.
void FindSection(const char* name, uintptr_t imageBase, SectionInfo* info);

// Points the import entry of `function` from `module` at `replacement` and
// returns what it held, or null when the image imports no such function.
void* RedirectImportSlot(const char* module, const char* function, uintptr_t imageBase,
                         void* replacement);

// Replaces entry `slot` of the function table at pointer `tableIndex` of
// `object` and returns the entry it held.
void* RedirectInterfaceSlot(void* object, int tableIndex, void* replacement, int slot);
