// The 86 key names the "bind" command knows, and the five bound-key slots.
#pragma once
#include <cstdint>

struct KeyName {
  char name[8];   // at most 7 characters
  uint32_t code;  // Windows virtual-key code
};

inline constexpr int KeyNameCount = 86;
extern const KeyName keyNames[KeyNameCount];

// First row whose name equals `text` ignoring case, or null.
const KeyName* FindKeyName(const char* text);

// Bound-key slots: null, or the row of the key bound to that action.
extern const KeyName* keyShowScores;
extern const KeyName* keyShowPlayers;
extern const KeyName* keyShowChat;
extern const KeyName* keyScreenshot;
extern const KeyName* keySay;
