// How the stand-in game lays out the parts of the host that the library
// relies on: the player table with its peds, and the routine that the library
// patches. The addresses and the ".bss" size come from the build being stood
// in for (compile definitions set per executable).
#pragma once
#include <windows.h>
#include <cstdint>

inline constexpr uint32_t PlayerTableAddress = KEZ_GAME_PLAYER_TABLE;
inline constexpr uint32_t PatchAddress = KEZ_GAME_PATCH_ADDRESS;
inline constexpr uint32_t RoutineCounterAddress = KEZ_GAME_ROUTINE_COUNTER;  // in ".bss"
inline constexpr int PlayerRowBytes = 40;
inline constexpr int PlayerRows = 34;
inline constexpr int PedPositionOffset = 52;  // x, y, z floats
inline constexpr int PedHealthOffset = 704;

struct StandinPlayer {
  int row;
  float x, y, z;
  float health;
};

// The players the game puts into its table; rows not listed hold no ped.
inline constexpr StandinPlayer standinPlayers[] = {
    {0, 0.0f, 0.0f, 1.0f, 100.0f},    // the local player, at the camera's feet
    {1, -4.5f, 8.0f, 1.0f, 100.0f},
    {2, 4.5f, 8.0f, 1.0f, 50.0f},
    {3, 0.0f, 3.5f, 1.0f, 20.0f},
    {4, -40.0f, 140.0f, 1.0f, 100.0f},  // beyond the tags' 100 units
};
inline constexpr int StandinPlayerCount = sizeof(standinPlayers) / sizeof(standinPlayers[0]);

// Whether the image holds the counting routine at PatchAddress, inside the
// game's own code padding, as built or as the library patched it.
bool CountingRoutineInImage();
// The first bytes at PatchAddress, as hex text.
void DescribeRoutineBytes(char* out, size_t size);
bool RoutineIsPatched();  // the library's "ret 4; nop" is in place
void CallCountingRoutine(int argument);
LONG CountingRoutineCalls();

// Fills the player table with the peds of standinPlayers.
void FillPlayerTable();
// Fills rows 1 to CrowdSize instead with players standing in front of the
// local player, all within the name tags' reach.
inline constexpr int CrowdSize = 32;
void FillCrowd();
