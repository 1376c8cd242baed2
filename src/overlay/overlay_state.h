// What the player's keys and commands change and the overlay frame reads.
// Each is one aligned 32-bit value, written on one host thread and read on another.
#pragma once
#include <cstdint>

extern int32_t chatInputMode;   // 0 not typing, 1 typing, 2 opening: next character dropped
extern int32_t scoreboardHeld;  // 1 while the "showscores" key is down
extern int32_t nameTagsShown;   // toggled by the "showplayers" key; 1 at load
extern float chatBoxHeight;     // 0.0 not started, <= 0.01 hidden, else drawn and growing
// The overlay's layout size: the size of the back buffer it draws into, taken
// when the device is made and after every Reset that succeeds (0 until then).
// The chat box, its lines, the typing line and its scroll, the message and the
// player list are placed by it. A screenshot of the front buffer has a size of
// its own, the display's (console/screenshot.cpp).
extern uint32_t screenWidth;
extern uint32_t screenHeight;

inline constexpr float ChatBoxHidden = 0.01f;
inline constexpr float ChatBoxOpening = 0.02f;
inline constexpr float ChatBoxWidthRatio = 0.4761905f;  // of screenWidth
