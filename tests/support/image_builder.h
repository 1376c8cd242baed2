// Small PE images of this build's architecture (PE32 or PE32+) laid out in memory: DOS header, NT headers, section
// table, import directory, descriptors, lookup tables, hint/name records and
// import address tables, with the image's own address as its base. The image
// is followed by an inaccessible page, so a read past its end faults at once.
//
// Layout: page 0 the headers and the section table, page 1 the import
// directory, lookup tables, names and records, page 2 the import address
// tables (alone on their page, so that tests can change its protection).
#pragma once
#include <windows.h>

#include "attach/image_toolkit.h"

#include <cstdint>
#include <string>
#include <vector>

struct ImageImport {
  std::string name;      // imported by name when ordinal is 0
  uint16_t ordinal = 0;  // imported by ordinal (top bit set) when not 0
};

struct ImageDescriptor {
  std::string module;
  std::vector<ImageImport> imports;
  bool hasLookupTable = true;  // false: lookup table field 0, import address table kept
};

struct ImageSection {
  std::string name;  // up to 8 bytes; a name of 8 has no NUL in its field
  uint32_t rva = 0;
  uint32_t virtualSize = 0;
};

class BuiltImage {
 public:
  static constexpr uint32_t kPage = 4096;
  static constexpr uint32_t kImageSize = 3 * kPage;
  static constexpr uint32_t kNtHeadersOffset = 0x80;
  static constexpr uint32_t kImportPage = 1 * kPage;
  static constexpr uint32_t kSlotPage = 2 * kPage;

  explicit BuiltImage(const std::vector<ImageDescriptor>& descriptors,
                      const std::vector<ImageSection>& sections = {});
  ~BuiltImage();
  BuiltImage(const BuiltImage&) = delete;
  BuiltImage& operator=(const BuiltImage&) = delete;

  // What import address table entry i of descriptor d holds before any redirection.
  static void* InitialSlot(int d, int i) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(0xA0000000u | d << 8 | i));
  }

  uintptr_t base() const { return reinterpret_cast<uintptr_t>(bytes_); }
  uint8_t* bytes() const { return bytes_; }
  ImageNtHeaders* headers() const;
  IMAGE_IMPORT_DESCRIPTOR* descriptor(int d) const;
  ImportLookupEntry* lookupEntry(int d, int i) const;
  void** slot(int d, int i) const;  // entry i of descriptor d's import address table
  void* slotPage() const { return bytes_ + kSlotPage; }

 private:
  uint8_t* bytes_ = nullptr;
};
