#include "game_layout.h"

#include <cstdio>
#include <cstring>

// Room in the code section for the routine at PatchAddress: the host's routine
// lies some 600 KB into its code, far beyond this program's own code, so the
// code section is padded until it reaches past that address.
// C names carry the platform's label prefix ("_" in 32-bit, none in 64-bit).
#define KEZ_TEXT(x) #x
#define KEZ_LABEL(prefix, name) KEZ_TEXT(prefix) #name
asm(".section .text$zz,\"x\"\n"
    ".globl " KEZ_LABEL(__USER_LABEL_PREFIX__, standinCodePaddingStart) "\n"
    KEZ_LABEL(__USER_LABEL_PREFIX__, standinCodePaddingStart) ":\n"
    ".fill 0xA0000, 1, 0xCC\n"
    ".globl " KEZ_LABEL(__USER_LABEL_PREFIX__, standinCodePaddingEnd) "\n"
    KEZ_LABEL(__USER_LABEL_PREFIX__, standinCodePaddingEnd) ":\n"
    ".text\n");
extern "C" unsigned char standinCodePaddingStart[];
extern "C" unsigned char standinCodePaddingEnd[];

namespace {
volatile LONG routineCalls = 0;

constexpr uint8_t PatchedBytes[4] = {0xC2, 0x04, 0x00, 0x90};

// The peds live in the game's own data; the table only points at them.
struct alignas(4) Ped {
  uint8_t bytes[PedHealthOffset + 16];
};
Ped peds[StandinPlayerCount];

uint8_t* RoutineAt() { return reinterpret_cast<uint8_t*>(uintptr_t{PatchAddress}); }

// The host's table holds 32-bit addresses: this program loads at a fixed base
// below 4 GiB, so its own data has such addresses in either build.
uint32_t HostAddress(const volatile void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

#if defined(_WIN64)
// inc dword [rip + counter]; ret
constexpr size_t RoutineSize = 7;
void WriteRoutine(uint8_t* code, const uint8_t* at) {
  const uint8_t bytes[RoutineSize] = {0xFF, 0x05, 0, 0, 0, 0, 0xC3};
  memcpy(code, bytes, RoutineSize);
  const int32_t distance = static_cast<int32_t>(reinterpret_cast<const volatile uint8_t*>(&routineCalls) -
                                                (at + 6));
  memcpy(code + 2, &distance, sizeof distance);
}
#else
// inc dword [counter]; ret 4
constexpr size_t RoutineSize = 9;
void WriteRoutine(uint8_t* code, const uint8_t*) {
  const uint8_t bytes[RoutineSize] = {0xFF, 0x05, 0, 0, 0, 0, 0xC2, 0x04, 0x00};
  memcpy(code, bytes, RoutineSize);
  const uint32_t counter = HostAddress(&routineCalls);
  memcpy(code + 2, &counter, sizeof counter);
}
#endif
}  // namespace

bool InstallCountingRoutine() {
  uint8_t* at = RoutineAt();
  if (at < standinCodePaddingStart || at + 16 > standinCodePaddingEnd) return false;
  uint8_t code[RoutineSize];
  WriteRoutine(code, at);
  DWORD previous = 0;
  if (!VirtualProtect(at, RoutineSize, PAGE_EXECUTE_READWRITE, &previous)) return false;
  memcpy(at, code, RoutineSize);
  VirtualProtect(at, RoutineSize, previous, &previous);
  FlushInstructionCache(GetCurrentProcess(), at, RoutineSize);
  return true;
}

void DescribeRoutineBytes(char* out, size_t size) {
  out[0] = '\0';
  const uint8_t* at = RoutineAt();
  for (size_t i = 0; i < RoutineSize && (i + 1) * 2 < size; ++i)
    snprintf(out + i * 2, size - i * 2, "%02X", at[i]);
}

bool RoutineIsPatched() { return memcmp(RoutineAt(), PatchedBytes, sizeof PatchedBytes) == 0; }

void CallCountingRoutine(int argument) {
#if defined(_WIN64)
  // The library's patch is a 32-bit "ret 4": called here it would leave the
  // stack four bytes off. Once patched the routine is only checked, not run.
  if (RoutineIsPatched()) return;
#endif
  using Routine = void(__stdcall*)(int);
  reinterpret_cast<Routine>(uintptr_t{PatchAddress})(argument);
}

LONG CountingRoutineCalls() { return routineCalls; }

void FillPlayerTable() {
  auto* table = reinterpret_cast<uint8_t*>(uintptr_t{PlayerTableAddress});
  memset(table, 0, PlayerRowBytes * PlayerRows);
  for (int i = 0; i < StandinPlayerCount; ++i) {
    const StandinPlayer& p = standinPlayers[i];
    float position[3] = {p.x, p.y, p.z};
    memcpy(peds[i].bytes + PedPositionOffset, position, sizeof position);
    memcpy(peds[i].bytes + PedHealthOffset, &p.health, sizeof p.health);
    uint32_t pointer = HostAddress(&peds[i]);
    memcpy(table + PlayerRowBytes * p.row, &pointer, sizeof pointer);
  }
}

namespace {
Ped crowd[CrowdSize];
}  // namespace

void FillCrowd() {
  auto* table = reinterpret_cast<uint8_t*>(uintptr_t{PlayerTableAddress});
  for (int i = 0; i < CrowdSize; ++i) {
    // Eight abreast, four deep, between 8 and 38 units ahead.
    float position[3] = {-14.0f + 4.0f * static_cast<float>(i % 8),
                         8.0f + 10.0f * static_cast<float>(i / 8), 1.0f};
    float health = 100.0f - 3.0f * static_cast<float>(i);
    memcpy(crowd[i].bytes + PedPositionOffset, position, sizeof position);
    memcpy(crowd[i].bytes + PedHealthOffset, &health, sizeof health);
    uint32_t pointer = HostAddress(&crowd[i]);
    memcpy(table + PlayerRowBytes * (i + 1), &pointer, sizeof pointer);
  }
}
