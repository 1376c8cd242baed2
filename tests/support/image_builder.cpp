/*
 * Turns lists of descriptors and sections into a PE image, all within the constructor: headers
 * first, then the section table, then the import data, for which one PageWriter hands out space on
 * the import page and another on the slot page. The accessors store no positions; they follow the
 * RVAs in the image itself, so a test that edits those fields also changes what they return.
 */
#include "image_builder.h"

#include <cstdlib>
#include <cstring>

namespace {

// Appends bytes to a page of the image and answers their RVA.
struct PageWriter {
  uint8_t* image;
  uint32_t next;
  uint32_t end;

  // Rounds next up to the alignment, then takes length bytes: from 0x1FF9 with alignment 4 the
  // block starts at 0x1FFC, leaving 4 bytes before an end of 0x2000. As end is a page boundary and
  // the alignments used divide a page, rounding cannot pass it and end - next cannot wrap.
  uint32_t Reserve(uint32_t length, uint32_t alignment = 4) {
    next = (next + alignment - 1) / alignment * alignment;
    if (length > end - next) std::abort();  // the test asked for more than the page holds
    const uint32_t rva = next;
    next += length;
    return rva;
  }
  uint32_t Put(const void* data, uint32_t length, uint32_t alignment = 4) {
    const uint32_t rva = Reserve(length, alignment);
    std::memcpy(image + rva, data, length);
    return rva;
  }
  uint32_t PutString(const std::string& text) {
    return Put(text.c_str(), static_cast<uint32_t>(text.size() + 1), 1);
  }
};

}  // namespace

BuiltImage::BuiltImage(const std::vector<ImageDescriptor>& descriptors,
                       const std::vector<ImageSection>& sections) {
  // VirtualAlloc gives zeroed pages, and the code below relies on it: table terminators, name
  // padding and unset header fields are never written.
  bytes_ = static_cast<uint8_t*>(
      VirtualAlloc(nullptr, kImageSize + kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!bytes_) std::abort();
  DWORD old;
  VirtualProtect(bytes_ + kImageSize, kPage, PAGE_NOACCESS, &old);

  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(bytes_);
  dos->e_magic = IMAGE_DOS_SIGNATURE;
  dos->e_lfanew = kNtHeadersOffset;

  ImageNtHeaders* nt = headers();
  nt->Signature = IMAGE_NT_SIGNATURE;
#if defined(_WIN64)
  nt->FileHeader.Machine = IMAGE_FILE_MACHINE_AMD64;
  nt->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
#else
  nt->FileHeader.Machine = IMAGE_FILE_MACHINE_I386;
  nt->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
#endif
  nt->FileHeader.NumberOfSections = static_cast<WORD>(sections.size());
  // Readers find the section table by adding this size to the optional header's start, so it must
  // agree with where table is placed below.
  nt->FileHeader.SizeOfOptionalHeader = sizeof(nt->OptionalHeader);
  nt->OptionalHeader.ImageBase = base();
  nt->OptionalHeader.SectionAlignment = kPage;
  nt->OptionalHeader.FileAlignment = 512;
  nt->OptionalHeader.SizeOfImage = kImageSize;
  nt->OptionalHeader.SizeOfHeaders = kPage;
  nt->OptionalHeader.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;

  auto* table = reinterpret_cast<IMAGE_SECTION_HEADER*>(bytes_ + kNtHeadersOffset + sizeof(*nt));
  // Checked before anything is written, since a longer table would run into the import page. With
  // 264-byte PE32+ headers the table starts at 392, leaving room for 92 entries of 40 bytes.
  if (reinterpret_cast<uint8_t*>(table + sections.size()) > bytes_ + kPage) std::abort();
  for (size_t k = 0; k < sections.size(); ++k) {
    std::memcpy(table[k].Name, sections[k].name.data(),
                sections[k].name.size() < 8 ? sections[k].name.size() : 8);
    table[k].Misc.VirtualSize = sections[k].virtualSize;
    table[k].VirtualAddress = sections[k].rva;
  }

  // The import directory entry stays zero here, so descriptor(), lookupEntry() and slot() have
  // nothing to find in such an image.
  if (descriptors.empty()) return;
  PageWriter imports{bytes_, kImportPage, kImportPage + kPage};
  PageWriter slots{bytes_, kSlotPage, kSlotPage + kPage};
  const uint32_t directory = imports.Reserve(
      static_cast<uint32_t>((descriptors.size() + 1) * sizeof(IMAGE_IMPORT_DESCRIPTOR)));
  nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress = directory;
  nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].Size =
      static_cast<DWORD>((descriptors.size() + 1) * sizeof(IMAGE_IMPORT_DESCRIPTOR));

  for (size_t d = 0; d < descriptors.size(); ++d) {
    const ImageDescriptor& layout = descriptors[d];
    const uint32_t count = static_cast<uint32_t>(layout.imports.size());
    constexpr uint32_t kLookupSize = sizeof(ImportLookupEntry);
    constexpr uint32_t kSlotSize = sizeof(void*);
    const uint32_t lookup = imports.Reserve((count + 1) * kLookupSize, kLookupSize);
    const uint32_t iat = slots.Reserve((count + 1) * kSlotSize, kSlotSize);
    for (uint32_t i = 0; i < count; ++i) {
      const ImageImport& entry = layout.imports[i];
      // Ordinal 5 in a 32-bit image gives 0x80000005; for a name, the value is replaced below by
      // its record's RVA, whose top bit is clear.
      ImportLookupEntry value = ImportByOrdinalFlag | entry.ordinal;
      if (entry.ordinal == 0) {
        const uint32_t record = imports.Reserve(static_cast<uint32_t>(2 + entry.name.size() + 1), 2);
        const uint16_t hint = static_cast<uint16_t>(i);
        std::memcpy(bytes_ + record, &hint, sizeof(hint));
        std::memcpy(bytes_ + record + 2, entry.name.c_str(), entry.name.size() + 1);
        value = record;
      }
      std::memcpy(bytes_ + lookup + i * kLookupSize, &value, kLookupSize);
      // Each slot starts with a recognisable value, 0xA0000102 for descriptor 1, entry 2; values
      // stay distinct while a descriptor has at most 256 imports.
      void* initial = InitialSlot(static_cast<int>(d), static_cast<int>(i));
      std::memcpy(bytes_ + iat + i * kSlotSize, &initial, kSlotSize);
    }
    auto* descriptorAt = descriptor(static_cast<int>(d));
    // Without a lookup table the entries are still written, but nothing points to them, and
    // lookupEntry() must not be used for that descriptor.
    descriptorAt->OriginalFirstThunk = layout.hasLookupTable ? lookup : 0;
    descriptorAt->Name = imports.PutString(layout.module);
    descriptorAt->FirstThunk = iat;
  }
}

BuiltImage::~BuiltImage() { VirtualFree(bytes_, 0, MEM_RELEASE); }

ImageNtHeaders* BuiltImage::headers() const {
  return reinterpret_cast<ImageNtHeaders*>(bytes_ + kNtHeadersOffset);
}

IMAGE_IMPORT_DESCRIPTOR* BuiltImage::descriptor(int d) const {
  const uint32_t directory =
      headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  return reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(bytes_ + directory) + d;
}

ImportLookupEntry* BuiltImage::lookupEntry(int d, int i) const {
  return reinterpret_cast<ImportLookupEntry*>(bytes_ + descriptor(d)->OriginalFirstThunk) + i;
}

void** BuiltImage::slot(int d, int i) const {
  return reinterpret_cast<void**>(bytes_ + descriptor(d)->FirstThunk) + i;
}
