// The two known builds of the host, told apart by the size of their ".bss".
#pragma once
#include <cstdint>

#include "attach/image_toolkit.h"

struct HostBuild {
  uint32_t bssVirtualSize;
  uint32_t playerTableAddress;
  uint32_t patchAddress;
};

struct HostAddresses {
  uint32_t playerTableAddress;  // rows of 40 bytes, a ped pointer first
  uint32_t patchAddress;        // routine made to return at once
};

inline constexpr int HostBuildCount = 2;
extern const HostBuild hostBuilds[HostBuildCount];
extern HostAddresses HostVersion;  // zero until the build is recognised

inline constexpr uint32_t HostPatchBytes = 0x900004C2;  // ret 4; nop

const HostBuild* DetectHostVersion(const SectionInfo& bss);
void PatchHostRoutine(uint32_t patchAddress);
