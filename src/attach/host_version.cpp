// The two known builds of the host and the one patch written into their code.
#include "attach/host_version.h"

#include <windows.h>

#include <cstring>

// Tested in this order; the first row whose .bss size matches is the build.
const HostBuild hostBuilds[HostBuildCount] = {
    {3391373 /* 0x33BF8D */, 8925876 /* 0x8832B4 */, 4793616 /* 0x492510 */},
    {3390933 /* 0x33BDD5 */, 8925956 /* 0x883304 */, 4793424 /* 0x492450 */},
};

HostAddresses HostVersion = {};

const HostBuild* DetectHostVersion(const SectionInfo& bss) {
  for (const HostBuild& build : hostBuilds) {
    if (build.bssVirtualSize == bss.virtualSize) return &build;
  }
  return nullptr;
}

namespace {

constexpr int kMaxRegions = 2;  // four bytes cross at most one region boundary

struct ProtectionChange {
  void* start;
  SIZE_T length;
  DWORD previous;
};

void PutProtectionBack(const ProtectionChange* changes, int count) {
  for (int k = count - 1; k >= 0; --k) {
    DWORD discarded = 0;
    VirtualProtect(changes[k].start, changes[k].length, changes[k].previous, &discarded);
  }
}

}  // namespace

void PatchHostRoutine(uint32_t patchAddress) {
  auto* target = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(patchAddress));
  uint8_t* const end = target + sizeof(HostPatchBytes);
  // Made writable region by region, so that if the bytes ever straddled two
  // pages of different protection, each page gets its own protection back.
  ProtectionChange changes[kMaxRegions];
  int count = 0;
  for (uint8_t* at = target; at < end;) {
    MEMORY_BASIC_INFORMATION region{};
    if (count == kMaxRegions || VirtualQuery(at, &region, sizeof(region)) == 0 ||
        region.State != MEM_COMMIT) {
      PutProtectionBack(changes, count);
      return;  // nothing mapped there to patch
    }
    uint8_t* regionEnd = static_cast<uint8_t*>(region.BaseAddress) + region.RegionSize;
    ProtectionChange& change = changes[count];
    change.start = at;
    change.length = static_cast<SIZE_T>((regionEnd < end ? regionEnd : end) - at);
    if (!VirtualProtect(change.start, change.length, PAGE_EXECUTE_READWRITE, &change.previous)) {
      PutProtectionBack(changes, count);
      return;
    }
    ++count;
    at += change.length;
  }
  std::memcpy(target, &HostPatchBytes, sizeof(HostPatchBytes));
  PutProtectionBack(changes, count);
  // The processor may still hold the routine's old bytes.
  FlushInstructionCache(GetCurrentProcess(), target, sizeof(HostPatchBytes));
}
