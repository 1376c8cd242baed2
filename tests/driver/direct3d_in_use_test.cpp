// Which Direct3D 8 this run draws with. The suite runs on several (Wine's own
// in two versions, DXVK's); a lane that asked for one must not pass on
// another because a DLL override silently fell back. KEZ_EXPECT_D3D8 names
// the one the lane asked for ("wine" or "dxvk"), KEZ_EXPECT_WINE the Wine
// version's first number; unset, the test only reports what it found.
#include <windows.h>
#include <d3d8.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "device_fixture.h"

namespace {

// Wine's own Direct3D runs on wined3d; DXVK's d3d8 runs on its d3d9 and
// never loads wined3d.
std::string LoadedDirect3D8() {
  if (GetModuleHandleA("wined3d.dll")) return "wine";
  if (GetModuleHandleA("d3d9.dll")) return "dxvk";
  return "other";
}

std::string WineVersion() {
  using Version = const char*(__cdecl*)();
  auto get = reinterpret_cast<Version>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")));
  return get ? get() : "none";
}

class Direct3DInUse : public DeviceTest {};

TEST_F(Direct3DInUse, IsTheOneTheRunAskedFor) {
  // A device exists: whatever Direct3D 8 is loaded has drawn with it.
  BeginFrame(0xFF204060);
  EndFrame();
  const std::string d3d8 = LoadedDirect3D8();
  const std::string wine = WineVersion();
  std::printf("Direct3D 8 in use: %s, on Wine %s\n",
              d3d8 == "dxvk" ? "DXVK's (d3d8 on its d3d9)" : d3d8 == "wine" ? "Wine's own (wined3d)" : "another",
              wine.c_str());
  if (const char* expected = std::getenv("KEZ_EXPECT_D3D8")) {
    EXPECT_EQ(d3d8, expected);
  }
  if (const char* expected = std::getenv("KEZ_EXPECT_WINE")) {
    EXPECT_EQ(wine.substr(0, wine.find('.')), expected) << "Wine " << wine;
  }
}

}  // namespace
