// The stand-ins' own channel, beside the link block: the client holds the game
// at chosen frames so that the keys it posts land between two known frames.
// The game opens it only when the client created it; without it the game runs
// freely.
#pragma once
#include <windows.h>

inline constexpr char StandinSyncName[] = "kez_standin_sync";
inline constexpr LONG NoHold = -1;

struct StandinSync {
  volatile LONG holdFrame;   // the game waits before rendering this frame
  volatile LONG gameFrame;   // the frame the game is about to render; -1 before the first
  volatile LONG gameWindow;  // the game's window once it exists, else 0
  volatile LONG gameDone;    // 1 once the game has rendered its last frame
};
