#include "game_layout.h"

#include <cstdio>
#include <cstring>

// Room in the code section for the routine at PatchAddress: the host's routine
// lies some 600 KB into its code, far beyond this program's own code, so the
// code section is padded until it reaches past that address. The routine
// itself is written into the image after the link (place_bss.py), as the
// host's is part of its image: the library may patch it before this program's
// first instruction runs, when the client loads it into the suspended game.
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
constexpr uint8_t PatchedBytes[4] = {0xC2, 0x04, 0x00, 0x90};
// The counting routine's opening, "inc dword [...]", as place_bss.py writes it.
constexpr uint8_t CountingOpening[2] = {0xFF, 0x05};
#if defined(_WIN64)
constexpr size_t RoutineSize = 7;  // inc dword [rip + to the counter]; ret
#else
constexpr size_t RoutineSize = 9;  // inc dword [counter]; ret 4
#endif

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
}  // namespace

bool CountingRoutineInImage() {
  const uint8_t* at = RoutineAt();
  if (at < standinCodePaddingStart || at + 16 > standinCodePaddingEnd) return false;
  return memcmp(at, CountingOpening, sizeof CountingOpening) == 0 || RoutineIsPatched();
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

LONG CountingRoutineCalls() {
  return *reinterpret_cast<const volatile LONG*>(uintptr_t{RoutineCounterAddress});
}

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
