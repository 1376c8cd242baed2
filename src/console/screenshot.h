#pragma once
#include <cstdint>

// The "screenshot" command: fileName may be null for a generated name.
void RunScreenshotCommand(const char* fileName, bool silent);

// Restarts the sequence of generated names from `seed` (tests only; the
// library seeds itself once, on its first generated name).
void SeedScreenshotNames(uint32_t seed);
