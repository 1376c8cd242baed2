#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "attach/host_version.h"
#include "low_memory.h"

namespace {

TEST(HostVersion, BssSizeChoosesTheBuildAndItsAddresses) {
  struct Case {
    uint32_t bssSize;
    bool known;
    uint32_t playerTable;
    uint32_t patch;
  };
  const Case cases[] = {
      {3391373, true, 8925876, 4793616},
      {3390933, true, 8925956, 4793424},
      {3391372, false, 0, 0},
      {3391374, false, 0, 0},
      {3390932, false, 0, 0},
      {3390934, false, 0, 0},
      {0, false, 0, 0},  // no ".bss" section was found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bssSize);
    const SectionInfo bss{0x400000, c.bssSize};
    const HostBuild* build = DetectHostVersion(bss);
    ASSERT_EQ(build != nullptr, c.known);
    if (!build) continue;
    EXPECT_EQ(build->bssVirtualSize, c.bssSize);
    EXPECT_EQ(build->playerTableAddress, c.playerTable);
    EXPECT_EQ(build->patchAddress, c.patch);
  }
  EXPECT_EQ(DetectHostVersion({0, 3391373}), &hostBuilds[0]);
  EXPECT_EQ(DetectHostVersion({0, 3390933}), &hostBuilds[1]);
}

constexpr size_t kPage = 4096;
constexpr unsigned char kPatch[] = {0xC2, 0x04, 0x00, 0x90};

// Stores 1 through its one argument, a pointer, and returns popping it.
constexpr unsigned char kFlagRoutine[] = {
    0x8B, 0x44, 0x24, 0x04,              // mov eax, [esp+4]
    0xC7, 0x00, 0x01, 0x00, 0x00, 0x00,  // mov dword [eax], 1
    0xC2, 0x04, 0x00,                    // ret 4
};
constexpr unsigned char kPlainReturn[] = {0xC3};  // ret: leaves its argument on the stack

// Calls the routine given as its argument with one pushed argument and answers
// how far the stack pointer moved over the call: 0 when the routine popped it.
constexpr unsigned char kStackProbe[] = {
    0x53,                    // push ebx
    0x8B, 0x54, 0x24, 0x08,  // mov edx, [esp+8]
    0x89, 0xE3,              // mov ebx, esp
    0x6A, 0x2A,              // push 42
    0xFF, 0xD2,              // call edx
    0x89, 0xE0,              // mov eax, esp
    0x29, 0xD8,              // sub eax, ebx
    0x89, 0xDC,              // mov esp, ebx
    0x5B,                    // pop ebx
    0xC3,                    // ret
};

using OneArgumentRoutine = void(__stdcall*)(int);
using StackProbe = int(__cdecl*)(const void*);

DWORD ProtectionOf(const void* address) {
  MEMORY_BASIC_INFORMATION page{};
  if (VirtualQuery(address, &page, sizeof(page)) == 0) return 0;
  return page.Protect;
}

uint32_t AddressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST(HostPatch, PatchedRoutineReturnsAtOnceAndItsPageKeepsItsProtection) {
  auto* code = static_cast<unsigned char*>(AllocateLow(kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(code, nullptr);
  unsigned char* const routine = code;
  unsigned char* const plain = code + 0x80;
  unsigned char* const popping = code + 0xC0;
  unsigned char* const probeAt = code + 0x100;
  std::memcpy(routine, kFlagRoutine, sizeof(kFlagRoutine));
  std::memcpy(plain, kPlainReturn, sizeof(kPlainReturn));
  std::memcpy(popping, kPatch, sizeof(kPatch));
  std::memcpy(probeAt, kStackProbe, sizeof(kStackProbe));
  DWORD old;
  ASSERT_TRUE(VirtualProtect(code, kPage, PAGE_EXECUTE_READ, &old));
  FlushInstructionCache(GetCurrentProcess(), code, kPage);
#if !defined(_WIN64)
  const auto call = reinterpret_cast<OneArgumentRoutine>(routine);
  const auto probe = reinterpret_cast<StackProbe>(probeAt);

  // The bench itself: the routine runs, and the probe tells a popped argument
  // from a left one (the probe's argument is no pointer, so not for the routine yet).
  volatile int flag = 0;
  call(static_cast<int>(reinterpret_cast<intptr_t>(&flag)));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(probe(plain), -4);
  EXPECT_EQ(probe(popping), 0);
#endif

  PatchHostRoutine(AddressOf(routine));
  EXPECT_EQ(std::memcmp(routine, kPatch, sizeof(kPatch)), 0);
  EXPECT_EQ(std::memcmp(routine + 4, kFlagRoutine + 4, sizeof(kFlagRoutine) - 4), 0);
  EXPECT_EQ(ProtectionOf(routine), DWORD{PAGE_EXECUTE_READ});

#if !defined(_WIN64)  // the routines here are 32-bit code: a 64-bit build checks the bytes only

  flag = 0;
  const int survivor = 0x5A5A5A5A;
  volatile int local = survivor;
  for (int k = 0; k < 1000; ++k) call(static_cast<int>(reinterpret_cast<intptr_t>(&flag)));
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(local, survivor);
  EXPECT_EQ(probe(routine), 0);
#endif
  VirtualFree(code, 0, MEM_RELEASE);
}

TEST(HostPatch, BytesAcrossAPageBoundaryEachPageKeepsItsProtection) {
  auto* code = static_cast<unsigned char*>(AllocateLow(2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(code, nullptr);
  std::memset(code, 0xCC, 2 * kPage);
  DWORD old;
  ASSERT_TRUE(VirtualProtect(code, kPage, PAGE_EXECUTE_READ, &old));
  ASSERT_TRUE(VirtualProtect(code + kPage, kPage, PAGE_READONLY, &old));
  unsigned char* const target = code + kPage - 2;

  PatchHostRoutine(AddressOf(target));
  EXPECT_EQ(std::memcmp(target, kPatch, sizeof(kPatch)), 0);
  EXPECT_EQ(target[-1], 0xCC);
  EXPECT_EQ(target[4], 0xCC);
  EXPECT_EQ(ProtectionOf(code), DWORD{PAGE_EXECUTE_READ});
  EXPECT_EQ(ProtectionOf(code + kPage), DWORD{PAGE_READONLY});
  VirtualFree(code, 0, MEM_RELEASE);
}

TEST(HostPatch, NothingIsWrittenWhereNotAllFourBytesAreMapped) {
  // The second page is only reserved: the bytes that would reach it have nowhere to go.
  auto* region = static_cast<unsigned char*>(AllocateLow(2 * kPage, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(region, nullptr);
  ASSERT_NE(VirtualAlloc(region, kPage, MEM_COMMIT, PAGE_EXECUTE_READ), nullptr);

  PatchHostRoutine(AddressOf(region + kPage - 2));
  EXPECT_EQ(region[kPage - 2], 0);
  EXPECT_EQ(region[kPage - 1], 0);
  EXPECT_EQ(ProtectionOf(region), DWORD{PAGE_EXECUTE_READ});

  PatchHostRoutine(AddressOf(region + kPage));
  MEMORY_BASIC_INFORMATION reserved{};
  ASSERT_NE(VirtualQuery(region + kPage, &reserved, sizeof(reserved)), 0u);
  EXPECT_EQ(reserved.State, DWORD{MEM_RESERVE});

  PatchHostRoutine(0);  // the build was never recognised
  VirtualFree(region, 0, MEM_RELEASE);
}

}  // namespace
