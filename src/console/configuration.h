// config.cfg: console lines run at attach, bind lines written back at detach.
#pragma once

inline constexpr char ConfigFileName[] = "config.cfg";

void LoadConfiguration();
void SaveConfiguration();
