// Reads a loaded PE image and changes single pointers in it or in a COM
// function table. Every offset taken from the image is checked against the
// image's own size before it is followed, so a damaged or hostile header can
// make a lookup fail but never make it read outside the image.
#include "attach/image_toolkit.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

constexpr uint16_t kDosSignature = 0x5A4D;  // "MZ"
constexpr uint32_t kNtSignature = 0x4550;   // "PE\0\0"
constexpr uint32_t kNtHeadersOffsetField = 60;
// Signature, file header and optional header: 248 bytes in PE32, 264 in PE32+.
constexpr uint32_t kSectionTableOffset = sizeof(ImageNtHeaders);
constexpr uint32_t kHintSize = 2;              // before the name of an import-by-name record
// Before the image's size is known, only its first page is sure to be mapped.
constexpr uint32_t kHeaderPageSize = 4096;

static_assert(sizeof(IMAGE_NT_HEADERS32) == 248 && sizeof(IMAGE_NT_HEADERS64) == 264);
static_assert(offsetof(ImageNtHeaders, FileHeader.NumberOfSections) == 6);
static_assert(offsetof(IMAGE_NT_HEADERS32, OptionalHeader.DataDirectory) + sizeof(IMAGE_DATA_DIRECTORY) == 128);
static_assert(sizeof(IMAGE_IMPORT_DESCRIPTOR) == 20);
static_assert(sizeof(IMAGE_SECTION_HEADER) == 40);

// The image as one span of bytes from its base to its size.
struct ImageSpan {
  const uint8_t* base;
  uint32_t size;

  // The address of `length` bytes at `rva`, or null unless all of them lie in the image.
  const uint8_t* At(uint64_t rva, uint64_t length) const {
    if (rva > size || length > size - rva) return nullptr;
    return base + rva;
  }

  // The NUL-terminated name at `rva` against `wanted`, letters a-z folded to
  // A-Z and no other byte; a name that runs into the image's end without its
  // NUL matches nothing.
  bool NameEquals(uint64_t rva, const char* wanted) const {
    for (uint64_t i = 0;; ++i) {
      const uint8_t* at = At(rva + i, 1);
      if (!at) return false;
      const unsigned char expected = static_cast<unsigned char>(wanted[i]);
      if (FoldCase(*at) != FoldCase(expected)) return false;
      if (expected == 0) return true;
    }
  }

  static unsigned char FoldCase(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
  }
};

bool IsWritable(DWORD protect) {
  switch (protect & 0xFF) {
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY:
      return true;
    default:
      return false;
  }
}

// The protection that adds writing to `protect` and keeps execution where the
// page had it (import tables and function tables can share a page with code
// that another thread is running); 0 when the page must not be written at all.
DWORD WritableCounterpart(DWORD protect) {
  const DWORD modifiers = protect & ~DWORD{0xFF};
  switch (protect & 0xFF) {
    case PAGE_READONLY:
      return PAGE_READWRITE | modifiers;
    case PAGE_EXECUTE_READ:
      return PAGE_EXECUTE_READWRITE | modifiers;
    default:
      return 0;
  }
}

// The protection of the page that holds `entry`, or 0 when the entry cannot be
// read: not aligned (the store must be one aligned store, so that a thread
// calling through the entry meanwhile finds either the old or the new entry),
// not committed, no access, or a guard page.
DWORD ReadableProtection(void** entry) {
  if (reinterpret_cast<uintptr_t>(entry) % alignof(void*) != 0) return 0;
  MEMORY_BASIC_INFORMATION page{};
  if (VirtualQuery(entry, &page, sizeof(page)) == 0 || page.State != MEM_COMMIT) return 0;
  if (page.Protect & PAGE_GUARD) return 0;
  switch (page.Protect & 0xFF) {
    case PAGE_READONLY:
    case PAGE_EXECUTE_READ:
      return page.Protect;
    default:
      return IsWritable(page.Protect) ? page.Protect : 0;
  }
}

void* LoadEntry(void** entry) {
  return std::atomic_ref<void*>(*entry).load(std::memory_order_acquire);
}

// Replaces an entry whose page has protection `protect` (from
// ReadableProtection). A page that is not writable is made so for the store
// and then given its protection back. False, with nothing written, when the
// page cannot be made writable.
bool StoreEntry(void** entry, DWORD protect, void* value) {
  if (IsWritable(protect)) {
    std::atomic_ref<void*>(*entry).store(value, std::memory_order_release);
    return true;
  }
  const DWORD writable = WritableCounterpart(protect);
  DWORD previous = 0;
  if (writable == 0 || !VirtualProtect(entry, sizeof(void*), writable, &previous)) return false;
  std::atomic_ref<void*>(*entry).store(value, std::memory_order_release);
  DWORD discarded = 0;
  VirtualProtect(entry, sizeof(void*), previous, &discarded);
  return true;
}

}  // namespace

ImageNtHeaders* GetImageHeaders(uintptr_t imageBase) {
  if (imageBase == 0) return nullptr;
  const auto* base = reinterpret_cast<const uint8_t*>(imageBase);
  if (*reinterpret_cast<const uint16_t*>(base) != kDosSignature) return nullptr;
  const uint32_t offset = *reinterpret_cast<const uint32_t*>(base + kNtHeadersOffsetField);
  if (offset > kHeaderPageSize - sizeof(ImageNtHeaders)) return nullptr;
  auto* headers = reinterpret_cast<ImageNtHeaders*>(imageBase + offset);
  if (headers->Signature != kNtSignature) return nullptr;
  return headers;
}

void FindSection(const char* name, uintptr_t imageBase, SectionInfo* info) {
  if (!name || !info) return;
  const ImageNtHeaders* headers = GetImageHeaders(imageBase);
  if (!headers) return;
  const ImageSpan image{reinterpret_cast<const uint8_t*>(imageBase), headers->OptionalHeader.SizeOfImage};
  const uint64_t tableStart = (reinterpret_cast<uintptr_t>(headers) - imageBase) + kSectionTableOffset;
  const std::string_view wanted(name);
  for (uint32_t k = 0; k < headers->FileHeader.NumberOfSections; ++k) {
    const uint8_t* at = image.At(tableStart + uint64_t{k} * sizeof(IMAGE_SECTION_HEADER),
                                 sizeof(IMAGE_SECTION_HEADER));
    if (!at) return;  // the count claims more headers than the image holds
    const auto* section = reinterpret_cast<const IMAGE_SECTION_HEADER*>(at);
    // The name field holds no NUL when the name fills all of it.
    const auto* field = reinterpret_cast<const char*>(section->Name);
    size_t length = 0;
    while (length < IMAGE_SIZEOF_SHORT_NAME && field[length] != '\0') ++length;
    if (std::string_view(field, length).find(wanted) == std::string_view::npos) continue;
    info->address = imageBase + section->VirtualAddress;
    info->virtualSize = section->Misc.VirtualSize;
    return;
  }
}

void* RedirectImportSlot(const char* module, const char* function, uintptr_t imageBase,
                         void* replacement) {
  if (!module || !function) return nullptr;
  const ImageNtHeaders* headers = GetImageHeaders(imageBase);
  if (!headers) return nullptr;
  const ImageSpan image{reinterpret_cast<const uint8_t*>(imageBase), headers->OptionalHeader.SizeOfImage};
  const uint32_t directory =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  // An image without imports has 0 here, which would read the DOS header as descriptors.
  if (directory == 0) return nullptr;

  for (uint64_t at = directory;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const uint8_t* record = image.At(at, sizeof(IMAGE_IMPORT_DESCRIPTOR));
    if (!record) return nullptr;
    const auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(record);
    if (descriptor->Name == 0) return nullptr;
    const uint32_t lookupTable = descriptor->OriginalFirstThunk;
    if (lookupTable == 0 || !image.NameEquals(descriptor->Name, module)) continue;

    for (uint64_t i = 0;; ++i) {
      const uint8_t* lookup =
          image.At(lookupTable + i * sizeof(ImportLookupEntry), sizeof(ImportLookupEntry));
      if (!lookup) break;
      ImportLookupEntry entry;
      std::memcpy(&entry, lookup, sizeof entry);
      if (entry == 0) break;
      // Imported by ordinal: the low bits are a number, not the place of a name.
      if (entry & ImportByOrdinalFlag) continue;
      if (!image.NameEquals(uint64_t{entry} + kHintSize, function)) continue;

      const uint8_t* slotAt =
          image.At(descriptor->FirstThunk + i * sizeof(void*), sizeof(void*));
      if (!slotAt) break;
      void** slot = reinterpret_cast<void**>(const_cast<uint8_t*>(slotAt));
      const DWORD protect = ReadableProtection(slot);
      if (protect == 0) return nullptr;
      void* previous = LoadEntry(slot);
      // An entry the loader never filled leads nowhere to return to; changing
      // it while answering null would leave the change unreported.
      if (!previous || !StoreEntry(slot, protect, replacement)) return nullptr;
      return previous;
    }
  }
}

void* RedirectInterfaceSlot(void* object, int tableIndex, void* replacement, int slot) {
  if (!object || tableIndex < 0 || slot < 0) return nullptr;
  void** table = static_cast<void***>(object)[tableIndex];
  if (!table) return nullptr;
  void** entry = table + slot;
  const DWORD protect = ReadableProtection(entry);
  if (protect == 0) return nullptr;
  void* previous = LoadEntry(entry);
  // A table that cannot be written keeps its entry, and the caller gets that
  // same entry back: it then forwards to it and nothing is intercepted.
  StoreEntry(entry, protect, replacement);
  return previous;
}
