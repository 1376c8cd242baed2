/*
 * Checks RedirectImportSlot, which finds an imported function by module and function name, puts
 * another pointer in its import address table entry and returns the old one, or null when nothing
 * was changed. The table-driven tests hand their cases to RunCases, which builds an image for
 * each, may damage it, makes one call and then inspects every entry, so a write to the wrong place
 * shows as well as a wrong answer. Further tests cover page protection, and the last redirects an
 * import of the test program itself and puts it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "attach/image_toolkit.h"
#include "image_builder.h"

namespace {

// Only stored and compared, never called, so it need not point at code.
void* const kReplacement = reinterpret_cast<void*>(uintptr_t{0x5EED0000});

// The place of the expected match: the descriptor's index in the case's list, then the import's
// index within that descriptor.
struct Found {
  int descriptor;
  int entry;
};
// RunCases takes a negative descriptor to mean that null is expected and that no entry may change.
constexpr Found kNone{-1, -1};

// One call and its expected outcome. The optional tamper step runs after the image is built and
// before the call.
struct Case {
  const char* label;
  std::vector<ImageDescriptor> descriptors;
  const char* module;
  const char* function;
  Found expected;
  std::function<void(BuiltImage&)> tamper = nullptr;
};

// The module name can be given in another spelling to test how names are compared.
ImageDescriptor D3d8(std::vector<ImageImport> imports, const char* module = "D3D8.DLL") {
  return {module, std::move(imports)};
}

// Runs each case on its own image: the result is the entry's initial content and
// that entry alone now holds the replacement, or null with every entry unchanged.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BuiltImage image(c.descriptors);
    // Taken before the tampering, which may move the directory or the tables.
    std::vector<std::vector<void**>> slots(c.descriptors.size());
    // Keeps the addresses of the entries themselves, not their contents, so the same places can be
    // read again after the call.
    for (size_t d = 0; d < c.descriptors.size(); ++d) {
      for (size_t i = 0; i < c.descriptors[d].imports.size(); ++i) {
        slots[d].push_back(image.slot(static_cast<int>(d), static_cast<int>(i)));
      }
    }
    if (c.tamper) c.tamper(image);
    void* previous = RedirectImportSlot(c.module, c.function, image.base(), kReplacement);
    const bool expectFound = c.expected.descriptor >= 0;
    // InitialSlot gives the content an entry was built with, by its two indexes; getting the right
    // one back shows which entry was picked, not merely that one was.
    EXPECT_EQ(previous, expectFound ? BuiltImage::InitialSlot(c.expected.descriptor, c.expected.entry)
                                    : nullptr);
    for (size_t d = 0; d < slots.size(); ++d) {
      for (size_t i = 0; i < slots[d].size(); ++i) {
        const bool chosen = expectFound && c.expected.descriptor == static_cast<int>(d) &&
                            c.expected.entry == static_cast<int>(i);
        // An entry emptied by a case passes only while it stays null: a replacement written there
        // would be non-null and fail the comparison with its initial content.
        void* now = *slots[d][i];
        if (chosen) {
          EXPECT_EQ(now, kReplacement) << "descriptor " << d << " entry " << i;
        } else if (now != nullptr) {  // cases may have emptied an entry on purpose
          EXPECT_EQ(now, BuiltImage::InitialSlot(static_cast<int>(d), static_cast<int>(i)))
              << "descriptor " << d << " entry " << i;
        }
      }
    }
  }
}

// Letter case is ignored in both names, but they must match over their whole length. The search
// goes on past a descriptor of the right module that lacks the function: in the third case
// descriptor 0 has the wrong function and descriptor 1 the wrong module, so the answer is entry 1
// of descriptor 2.
TEST(ImportRedirect, DescriptorAndEntryAreChosenByFoldedNames) {
  RunCases({
      {"module named in lower case", {D3d8({{"Direct3DCreate8"}}, "d3d8.dll")},
       "D3D8.DLL", "Direct3DCreate8", {0, 0}},
      {"function name differing only in case", {D3d8({{"Other"}, {"DIRECT3Dcreate8"}})},
       "D3D8.DLL", "Direct3DCreate8", {0, 1}},
      {"entry only in the second descriptor of the module",
       {D3d8({{"Direct3DCreate9"}}), {"KERNEL32.DLL", {{"Direct3DCreate8"}}},
        D3d8({{"Sleep"}, {"Direct3DCreate8"}}, "d3d8.DLL")},
       "D3D8.DLL", "Direct3DCreate8", {2, 1}},
      {"first of two matching entries", {D3d8({{"Direct3DCreate8"}}), D3d8({{"Direct3DCreate8"}})},
       "D3D8.DLL", "Direct3DCreate8", {0, 0}},
      {"other module imports the function", {{"D3D9.DLL", {{"Direct3DCreate8"}}}},
       "D3D8.DLL", "Direct3DCreate8", kNone},
      {"module name a prefix of the descriptor's", {D3d8({{"Direct3DCreate8"}})},
       "D3D8.DL", "Direct3DCreate8", kNone},
      {"descriptor's name a prefix of the module name", {D3d8({{"Direct3DCreate8"}})},
       "D3D8.DLLX", "Direct3DCreate8", kNone},
      {"function name a prefix of the import", {D3d8({{"Direct3DCreate8"}})},
       "D3D8.DLL", "Direct3DCreate", kNone},
      {"import a prefix of the function name", {D3d8({{"Direct3DCreate8"}})},
       "D3D8.DLL", "Direct3DCreate8Ex", kNone},
      // '[' and '{' (and 0xC0 and 0xE0) differ by the same bit as 'A' and 'a'.
      {"only a to z are folded", {D3d8({{"Create["}, {"Create\xC0"}}, "D3D8{DLL")},
       "D3D8[DLL", "Create{", kNone},
      {"only a to z are folded, high bytes", {D3d8({{"Create\xC0"}})},
       "D3D8.DLL", "Create\xE0", kNone},
      {"module without imports", {D3d8({}), D3d8({{"Direct3DCreate8"}})},
       "D3D8.DLL", "Direct3DCreate8", {1, 0}},
  });
}

// The lookup table is where the import names are found, since a loaded image's address table holds
// addresses instead. A descriptor without one cannot be searched by name, but it must not end the
// search either.
TEST(ImportRedirect, DescriptorWithoutLookupTableIsPassedOver) {
  ImageDescriptor bare = D3d8({{"Direct3DCreate8"}});
  bare.hasLookupTable = false;
  RunCases({
      {"alone", {bare}, "D3D8.DLL", "Direct3DCreate8", kNone},
      {"before a descriptor with one", {bare, D3d8({{"Direct3DCreate8"}})},
       "D3D8.DLL", "Direct3DCreate8", {1, 0}},
  });
}

// An entry with the top bit set carries a number, not the place of a name. In the second case
// entry 0 is entry 1's value with that flag added; masking the flag off and reading on would
// wrongly choose entry 0.
TEST(ImportRedirect, OrdinalEntriesArePassedOverWithoutReadingThem) {
  RunCases({
      {"name after two ordinals", {D3d8({{"", 5}, {"", 0x7FFF}, {"Direct3DCreate8"}})},
       "D3D8.DLL", "Direct3DCreate8", {0, 2}},
      // With its top bit dropped, entry 0 would name the record of entry 1.
      {"ordinal whose low bits hold the matching record's place",
       {D3d8({{"", 1}, {"Direct3DCreate8"}})}, "D3D8.DLL", "Direct3DCreate8", {0, 1},
       [](BuiltImage& i) { *i.lookupEntry(0, 0) = ImportByOrdinalFlag | *i.lookupEntry(0, 1); }},
      {"ordinal only", {D3d8({{"", 8}})}, "D3D8.DLL", "Direct3DCreate8", kNone},
  });
}

// A bad place costs only what depends on it: a broken name record skips one entry, while a broken
// directory or module name leaves nothing to find. The hint takes 2 bytes, so a record at the
// image size minus 2 has its name start just past the end. With the address table at the size
// minus 4, a 4-byte entry 0 still fits, but the wanted entry 1 does not.
TEST(ImportRedirect, PlacesOutsideTheImageAreNeverFollowed) {
  // The wanted function comes second, so damage to entry 0 also tests that the search carries on.
  auto entries = [] { return std::vector<ImageDescriptor>{D3d8({{"First"}, {"Direct3DCreate8"}})}; };
  RunCases({
      {"no import directory", entries(), "D3D8.DLL", "Direct3DCreate8", kNone,
       [](BuiltImage& i) {
         i.headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress = 0;
       }},
      {"directory in the image's last bytes, cut by its end", entries(), "D3D8.DLL", "Direct3DCreate8", kNone,
       [](BuiltImage& i) {
         // A descriptor takes 20 bytes and only 12 are left. Filling them with a non-zero value
         // keeps them from passing for the empty descriptor that ends the list.
         std::memset(i.bytes() + BuiltImage::kImageSize - 12, 0x41, 12);
         i.headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress =
             BuiltImage::kImageSize - 12;
       }},
      {"module name running into the image's end", entries(), "D", "Direct3DCreate8", kNone,
       [](BuiltImage& i) {
         // The image ends before a terminating zero. Searching for "D" catches a comparison that
         // stops at the end of the image and calls that a match.
         i.bytes()[BuiltImage::kImageSize - 1] = 'D';
         i.descriptor(0)->Name = BuiltImage::kImageSize - 1;
       }},
      {"module name beyond the image", entries(), "D3D8.DLL", "Direct3DCreate8", kNone,
       [](BuiltImage& i) { i.descriptor(0)->Name = 0xFFFFFFF0; }},
      {"name record beyond the image, a later entry still found", entries(), "D3D8.DLL",
       "Direct3DCreate8", {0, 1}, [](BuiltImage& i) { *i.lookupEntry(0, 0) = 0x7FFFFFFE; }},
      {"name record whose hint ends the image", entries(), "D3D8.DLL", "Direct3DCreate8", {0, 1},
       [](BuiltImage& i) { *i.lookupEntry(0, 0) = BuiltImage::kImageSize - 2; }},
      {"import address table beyond the image", entries(), "D3D8.DLL", "Direct3DCreate8", kNone,
       [](BuiltImage& i) { i.descriptor(0)->FirstThunk = BuiltImage::kImageSize - 4; }},
      {"smaller image size leaves the names outside", entries(), "D3D8.DLL", "Direct3DCreate8", kNone,
       [](BuiltImage& i) { i.headers()->OptionalHeader.SizeOfImage = BuiltImage::kImportPage + 0x40; }},
      {"entry never filled by a loader", entries(), "D3D8.DLL", "Direct3DCreate8", kNone,
       [](BuiltImage& i) { *i.slot(0, 1) = nullptr; }},
  });
}

TEST(ImportRedirect, MissingSignatureGivesNull) {
  BuiltImage image({D3d8({{"Direct3DCreate8"}})});
  // Breaks the DOS signature while the import tables stay intact, so only the header check can
  // stop the redirect.
  image.bytes()[0] = 'X';
  EXPECT_EQ(RedirectImportSlot("D3D8.DLL", "Direct3DCreate8", image.base(), kReplacement), nullptr);
  EXPECT_EQ(*image.slot(0, 0), BuiltImage::InitialSlot(0, 0));
}

TEST(ImportRedirect, ImportTablePageKeepsItsProtection) {
  for (DWORD protection : {DWORD{PAGE_READONLY}, DWORD{PAGE_READWRITE}, DWORD{PAGE_EXECUTE_READ}}) {
    SCOPED_TRACE(protection);
    BuiltImage image({D3d8({{"Direct3DCreate8"}})});
    DWORD old;
    // Set after the image is built, since filling the tables needs a writable page. For the two
    // protections without write access, the call has to open the page and then restore it.
    ASSERT_TRUE(VirtualProtect(image.slotPage(), BuiltImage::kPage, protection, &old));
    EXPECT_EQ(RedirectImportSlot("D3D8.DLL", "Direct3DCreate8", image.base(), kReplacement),
              BuiltImage::InitialSlot(0, 0));
    EXPECT_EQ(*image.slot(0, 0), kReplacement);
    MEMORY_BASIC_INFORMATION page{};
    ASSERT_NE(VirtualQuery(image.slot(0, 0), &page, sizeof(page)), 0u);
    EXPECT_EQ(page.Protect, protection);
  }
}

// An unreadable table counts as not found, and the page must not be left opened up.
TEST(ImportRedirect, InaccessibleImportTableIsLeftAloneAndReportedMissing) {
  BuiltImage image({D3d8({{"Direct3DCreate8"}})});
  DWORD old;
  ASSERT_TRUE(VirtualProtect(image.slotPage(), BuiltImage::kPage, PAGE_NOACCESS, &old));
  EXPECT_EQ(RedirectImportSlot("D3D8.DLL", "Direct3DCreate8", image.base(), kReplacement), nullptr);
  MEMORY_BASIC_INFORMATION page{};
  ASSERT_NE(VirtualQuery(image.slotPage(), &page, sizeof(page)), 0u);
  EXPECT_EQ(page.Protect, DWORD{PAGE_NOACCESS});
  // The entry can be read only once the page is accessible again, so this has to come after the
  // protection check.
  ASSERT_TRUE(VirtualProtect(image.slotPage(), BuiltImage::kPage, PAGE_READWRITE, &old));
  EXPECT_EQ(*image.slot(0, 0), BuiltImage::InitialSlot(0, 0));
}

// The program's own import of a kernel32 routine. The compiler takes an
// import's address as fixed within one function and may keep it in a register,
// so these two read the import address table afresh on every call.
DWORD WINAPI ReplacementProcessId() { return 0xC0FFEE; }
// The noipa attribute keeps the compiler from inlining these two or carrying what it knows of them
// into the test.
[[gnu::noipa]] DWORD ProcessIdThroughImport() { return GetCurrentProcessId(); }
[[gnu::noipa]] void* ProcessIdImportEntry() { return reinterpret_cast<void*>(&GetCurrentProcessId); }

TEST(ImportRedirect, CallsThroughARealModuleImportReachTheReplacement) {
  const auto self = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
  // Both are taken before the redirect, as the reference for the checks during it and after the
  // restore.
  const DWORD realId = ProcessIdThroughImport();
  void* const original = ProcessIdImportEntry();
  void* const replacement = reinterpret_cast<void*>(&ReplacementProcessId);

  void* previous = RedirectImportSlot("kernel32.dll", "GetCurrentProcessId", self, replacement);
  // Stops here on a mismatch, because this pointer is what gets written back below.
  ASSERT_EQ(previous, original);
  // The results are only stored while the redirect is active and compared after it is undone, so a
  // failed comparison cannot leave the import redirected.
  const DWORD redirectedId = ProcessIdThroughImport();
  const void* redirectedEntry = ProcessIdImportEntry();
  // Restores the import and checks two more things: the names match in another letter case, and
  // the slot gives back what the first call stored.
  EXPECT_EQ(RedirectImportSlot("KERNEL32.DLL", "getcurrentprocessid", self, previous), replacement);
  EXPECT_EQ(redirectedId, 0xC0FFEEu);
  EXPECT_EQ(redirectedEntry, replacement);

  EXPECT_EQ(ProcessIdThroughImport(), realId);
  EXPECT_EQ(ProcessIdImportEntry(), original);
  EXPECT_EQ(RedirectImportSlot("KERNEL32.DLL", "NoSuchRoutine", self, replacement), nullptr);
  // The function is imported, but from another module, so its name alone must not be enough.
  EXPECT_EQ(RedirectImportSlot("D3D8.DLL", "GetCurrentProcessId", self, replacement), nullptr);
}

}  // namespace
