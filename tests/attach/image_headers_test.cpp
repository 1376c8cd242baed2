/*
 * Checks GetImageHeaders and FindSection against images built in memory and against the running
 * test program itself. GetImageHeaders answers the headers or null; FindSection fills a
 * SectionInfo only on a match, so a failed search is tested by starting from a marker value and
 * comparing it afterwards. Where damage is tested, the image is built whole first and its bytes
 * are changed before the call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "attach/image_toolkit.h"
#include "image_builder.h"

namespace {

// Matches no section below, so a search that writes either field without a match is noticed.
constexpr SectionInfo kUntouched{0x11111111, 0x22222222};

bool SameInfo(const SectionInfo& a, const SectionInfo& b) {
  return a.address == b.address && a.virtualSize == b.virtualSize;
}

// The order matters: the longer name stands before the real ".bss", so a search for the exact or
// the last match would give 0x4000 instead of 0x3000.
const std::vector<ImageSection> kSections = {
    {".text", 0x1000, 0x800},
    {".data", 0x2000, 0x100},
    {"_.bssXYZ", 0x3000, 0x33BF8D},  // longer name holding ".bss", all 8 bytes used
    {".bss", 0x4000, 0x10},
};

TEST(ImageHeaders, FoundAtTheOffsetTheDosHeaderGives) {
  BuiltImage image({});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GetImageHeaders(image.base())),
            image.base() + BuiltImage::kNtHeadersOffset);
}

TEST(ImageHeaders, LoadedProgramImageHasHeaders) {
  const auto self = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
  ImageNtHeaders* headers = GetImageHeaders(self);
  ASSERT_NE(headers, nullptr);
  EXPECT_EQ(headers->OptionalHeader.ImageBase, self);
}

TEST(ImageHeaders, BrokenSignaturesOrOffsetGiveNull) {
  struct Case {
    const char* label;
    std::function<void(BuiltImage&)> damage;
  };
  const Case cases[] = {
      {"M and Z swapped", [](BuiltImage& i) { std::memcpy(i.bytes(), "ZM", 2); }},
      {"lower-case mz", [](BuiltImage& i) { std::memcpy(i.bytes(), "mz", 2); }},
      {"PE without its zero bytes", [](BuiltImage& i) { std::memcpy(i.headers(), "PEPE", 4); }},
      {"NE signature", [](BuiltImage& i) { std::memcpy(i.headers(), "NE\0\0", 4); }},
      // Points into the inaccessible page behind the image, or wraps the address space.
      {"offset far past the header page",
       [](BuiltImage& i) { reinterpret_cast<IMAGE_DOS_HEADER*>(i.bytes())->e_lfanew = BuiltImage::kImageSize; }},
      {"negative offset", [](BuiltImage& i) { reinterpret_cast<IMAGE_DOS_HEADER*>(i.bytes())->e_lfanew = -16; }},
      {"headers crossing the end of the header page",
       [](BuiltImage& i) {
         // The signature is right this time, but only 8 bytes of the page are left: 4 for the
         // signature and 4 of the 20-byte file header. Checking the signature alone would accept
         // it.
         std::memcpy(i.bytes() + BuiltImage::kPage - 8, "PE\0\0", 4);
         reinterpret_cast<IMAGE_DOS_HEADER*>(i.bytes())->e_lfanew = BuiltImage::kPage - 8;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BuiltImage image({}, kSections);
    c.damage(image);
    EXPECT_EQ(GetImageHeaders(image.base()), nullptr);
    SectionInfo info = kUntouched;
    FindSection(".bss", image.base(), &info);
    EXPECT_TRUE(SameInfo(info, kUntouched));
  }
  EXPECT_EQ(GetImageHeaders(0), nullptr);
}

TEST(FindSection, FirstSectionWhoseNameContainsTheTextWins) {
  BuiltImage image({}, kSections);
  struct Case {
    const char* name;
    uint32_t rva;
    uint32_t virtualSize;
  };
  const Case cases[] = {
      {".bss", 0x3000, 0x33BF8D},  // "_.bssXYZ" comes before ".bss"
      {".text", 0x1000, 0x800},
      {"ata", 0x2000, 0x100},
      {"_.bssXYZ", 0x3000, 0x33BF8D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SectionInfo info = kUntouched;
    FindSection(c.name, image.base(), &info);
    // The answer is an absolute address, while the section table holds an offset from the base.
    EXPECT_EQ(info.address, image.base() + c.rva);
    EXPECT_EQ(info.virtualSize, c.virtualSize);
  }
}

TEST(FindSection, NoMatchLeavesTheInfoAsItWas) {
  BuiltImage image({}, kSections);
  // ".BSS": the match is exact in case. "_.bssXYZW": longer than the name field.
  // "XYZ\x8D": would match only by running on into the virtual size after a full name field.
  for (const char* name : {".rdata", ".BSS", "_.bssXYZW", "XYZ\x8D"}) {
    // The size 0x33BF8D is stored low byte first, so 0x8D directly follows the Z of the full
    // 8-byte name and would complete the last text.
    SCOPED_TRACE(name);
    SectionInfo info = kUntouched;
    FindSection(name, image.base(), &info);
    EXPECT_TRUE(SameInfo(info, kUntouched));
  }
}

TEST(FindSection, SectionCountBeyondTheImageStopsAtItsEnd) {
  BuiltImage image({}, kSections);
  image.headers()->FileHeader.NumberOfSections = 0xFFFF;  // runs past the image into the guard page
  SectionInfo info = kUntouched;
  // An absent name forces the walk on to its limit: 65,535 headers of 40 bytes would take
  // 2,621,400 bytes.
  FindSection(".absent", image.base(), &info);
  EXPECT_TRUE(SameInfo(info, kUntouched));
  FindSection(".bss", image.base(), &info);
  EXPECT_EQ(info.address, image.base() + 0x3000);
}

TEST(FindSection, LoadedProgramImageHasItsCodeSection) {
  const auto self = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
  SectionInfo info{};
  FindSection(".text", self, &info);
  // A function linked into this program, so its address must lie inside the code section, whose
  // end is exclusive.
  const auto here = reinterpret_cast<uintptr_t>(&GetImageHeaders);
  EXPECT_LE(info.address, here);
  EXPECT_LT(here, uintptr_t{info.address} + info.virtualSize);
}

}  // namespace
