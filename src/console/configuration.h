// config.cfg: console lines run at attach, bind lines written back at detach.
#pragma once
#include <windows.h>

inline constexpr char ConfigFileName[] = "config.cfg";
// The new file is written under this name and replaces config.cfg only once whole.
inline constexpr char ConfigTemporaryFileName[] = "config.cfg.tmp";

void LoadConfiguration();
void SaveConfiguration();

// Writes one bind line to the open temporary file: WriteFile, unless a test
// stands in for it to make a save fail part-way. True when all was written.
using ConfigurationWriteSeam = bool (*)(HANDLE file, const char* bytes, DWORD size);
extern ConfigurationWriteSeam writeConfigurationBytes;
