// The benchmark's steady changes, played by the stand-in game on its own
// frames so that every run changes the same frames: from a chosen frame on,
// one key on the open chat line every fourth frame (characters until the
// typed text has grown by SteadyTypedGrowth, then as many backspaces, and
// again, so the line never fills), and a new chat line every sixtieth frame,
// written into the link block as the client writes a line that arrives: under
// chatBusy, the older lines scrolled down one. A chat line never comes in the
// frame of a key. The key is posted to the game's window and handled when the
// game next pumps its messages, before the frame is timed.
#pragma once
#include <windows.h>

#include <string>

inline constexpr int SteadyKeyEvery = 4;
inline constexpr int SteadyChatLineEvery = 60;
// Half way between two chat lines, and two frames from the nearest key.
inline constexpr int SteadyChatLineFrame = 30;
inline constexpr int SteadyTypedGrowth = 60;
// The first chat line's speaker number: the typical scenario's ten lines
// speak as Runner_10 to Runner_19.
inline constexpr int SteadyFirstSpeaker = 20;

// What a frame's step does, as bits; SteadyNothing when none.
enum SteadyChange : int {
  SteadyNothing = 0,
  SteadyCharacter = 1,  // a character typed
  SteadyBackspace = 2,  // the last character erased
  SteadyChatLine = 4,   // a chat line arrived
};

// The step before `frame` of a script that starts at frame `from`.
int SteadyChangeAt(int frame, int from);
// The character of the `key`-th key of the script, when that key types one.
char SteadyCharacterOf(int key);
// The `line`-th chat line that arrives (0 for the first).
std::string SteadyChatLineText(int line);

// Opens the link block the client made, for the chat lines; false when there
// is none. The keys go to `window`.
bool StartSteadyChanges(HWND window, int from);
// Plays the step before `frame`; returns what it did.
int PlaySteadyChange(int frame);
void StopSteadyChanges();
