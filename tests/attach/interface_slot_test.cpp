/*
 * Checks RedirectInterfaceSlot, which replaces one entry of an object's function table and returns
 * the entry's former content, or null when the table cannot be reached. Its arguments are the
 * object, the index of the table pointer within it, the new pointer and the entry's index. One
 * test calls through a real Direct3D 8 object to see that the change takes effect; the others use
 * a hand-made object to see that neighbouring entries and the page protection stay as they were.
 */
#include <windows.h>
#include <d3d8.h>
#include <gtest/gtest.h>

#include "attach/image_toolkit.h"

namespace {

constexpr int kGetAdapterCountSlot = 4;  // after QueryInterface, AddRef, Release, RegisterSoftwareDevice
constexpr UINT kFakeAdapterCount = 77;

// The object comes as an explicit first argument and the calling convention matches the
// interface's; in a 32-bit build a mismatch would upset the stack.
UINT WINAPI FakeAdapterCount(IDirect3D8*) { return kFakeAdapterCount; }

// Answers 0 when the query fails, which is none of the PAGE_ constants.
DWORD ProtectionOf(const void* address) {
  MEMORY_BASIC_INFORMATION page{};
  if (VirtualQuery(address, &page, sizeof(page)) == 0) return 0;
  return page.Protect;
}

TEST(InterfaceSlot, RealDirect3DSlotRedirectedTwiceGivesTheReplacementBack) {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  // A COM object begins with the pointer to its function table.
  void** table = *reinterpret_cast<void***>(d3d);
  void* const original = table[kGetAdapterCountSlot];
  void* const fake = reinterpret_cast<void*>(&FakeAdapterCount);
  const DWORD protectionBefore = ProtectionOf(&table[kGetAdapterCountSlot]);
  const UINT realCount = d3d->GetAdapterCount();

  EXPECT_EQ(RedirectInterfaceSlot(d3d, 0, fake, kGetAdapterCountSlot), original);
  EXPECT_EQ(d3d->GetAdapterCount(), kFakeAdapterCount);
  // The second redirect returns the fake, not the original: a caller that took this result for the
  // original and called on through it would end up calling itself.
  EXPECT_EQ(RedirectInterfaceSlot(d3d, 0, fake, kGetAdapterCountSlot), fake);
  EXPECT_EQ(d3d->GetAdapterCount(), kFakeAdapterCount);
  EXPECT_EQ(ProtectionOf(&table[kGetAdapterCountSlot]), protectionBefore);

  // Put back before the release, because the table can serve other objects of the same class.
  EXPECT_EQ(RedirectInterfaceSlot(d3d, 0, original, kGetAdapterCountSlot), fake);
  EXPECT_EQ(d3d->GetAdapterCount(), realCount);
  EXPECT_EQ(ProtectionOf(&table[kGetAdapterCountSlot]), protectionBefore);
  d3d->Release();
}

// An object with two function-table pointers, its tables on a page of its own.
struct FakeObject {
  void** tables[2];
};

TEST(InterfaceSlot, TablePageKeepsItsProtectionAndOnlyTheSlotChanges) {
  constexpr int kSlots = 8;
  for (DWORD protection : {DWORD{PAGE_READONLY}, DWORD{PAGE_EXECUTE_READ}, DWORD{PAGE_READWRITE}}) {
    SCOPED_TRACE(protection);
    auto* page = static_cast<void**>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(page, nullptr);
    // Each entry gets its own value, so a write to a wrong place or a wrong return value can be
    // told apart.
    for (int k = 0; k < 2 * kSlots; ++k) page[k] = reinterpret_cast<void*>(uintptr_t{0x1000} + k);
    // The second table starts at entry 8 of the same page, so its slot 3 is entry 11, holding
    // 0x100B.
    FakeObject object{{page, page + kSlots}};
    DWORD old;
    ASSERT_TRUE(VirtualProtect(page, 4096, protection, &old));

    void* const replacement = reinterpret_cast<void*>(uintptr_t{0xBEEF});
    EXPECT_EQ(RedirectInterfaceSlot(&object, 1, replacement, 3), reinterpret_cast<void*>(uintptr_t{0x1000} + kSlots + 3));
    EXPECT_EQ(ProtectionOf(page), protection);
    for (int k = 0; k < 2 * kSlots; ++k) {
      void* expected = k == kSlots + 3 ? replacement : reinterpret_cast<void*>(uintptr_t{0x1000} + k);
      EXPECT_EQ(page[k], expected) << "entry " << k;
    }
    EXPECT_EQ(RedirectInterfaceSlot(&object, 0, replacement, 0), reinterpret_cast<void*>(uintptr_t{0x1000}));
    EXPECT_EQ(page[0], replacement);
    EXPECT_EQ(ProtectionOf(page), protection);
    VirtualFree(page, 0, MEM_RELEASE);
  }
}

TEST(InterfaceSlot, InaccessibleTableIsLeftAloneAndNullReturned) {
  auto* page = static_cast<void**>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(page, nullptr);
  page[2] = reinterpret_cast<void*>(uintptr_t{0x1234});
  // Table 0 exists but will be made inaccessible; table 1 is null. Both must give null without a
  // crash.
  FakeObject object{{page, nullptr}};
  DWORD old;
  ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_NOACCESS, &old));
  EXPECT_EQ(RedirectInterfaceSlot(&object, 0, reinterpret_cast<void*>(uintptr_t{0xBEEF}), 2), nullptr);
  EXPECT_EQ(ProtectionOf(page), DWORD{PAGE_NOACCESS});
  // Made readable again only to check that the entry kept its value.
  ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_READONLY, &old));
  EXPECT_EQ(page[2], reinterpret_cast<void*>(uintptr_t{0x1234}));
  // No function table behind the pointer at all.
  EXPECT_EQ(RedirectInterfaceSlot(&object, 1, reinterpret_cast<void*>(uintptr_t{0xBEEF}), 2), nullptr);
  VirtualFree(page, 0, MEM_RELEASE);
}

}  // namespace
