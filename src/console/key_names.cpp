/*
 * Ties key names to virtual-key codes and holds the slots that share the bound keys between the
 * console, the window procedure and the saved configuration. A slot points at a row of the
 * constant table, so one pointer gives both the code a key press is compared with and the name
 * written back to disk. The rows stay in place for the whole run, so such a pointer needs no owner
 * and no release.
 */
#include "console/key_names.h"

#include "console/equals_ignoring_case.h"

// Rows in the order "bind" searches them; the keypad's decimal key (0x6E) has
// no name, hence the gap between num_sub and num_div.
const KeyName keyNames[KeyNameCount] = {
    {"0", 0x30},       {"1", 0x31},       {"2", 0x32},       {"3", 0x33},
    {"4", 0x34},       {"5", 0x35},       {"6", 0x36},       {"7", 0x37},
    {"8", 0x38},       {"9", 0x39},
    {"a", 0x41},       {"b", 0x42},       {"c", 0x43},       {"d", 0x44},
    {"e", 0x45},       {"f", 0x46},       {"g", 0x47},       {"h", 0x48},
    {"i", 0x49},       {"j", 0x4A},       {"k", 0x4B},       {"l", 0x4C},
    {"m", 0x4D},       {"n", 0x4E},       {"o", 0x4F},       {"p", 0x50},
    {"q", 0x51},       {"r", 0x52},       {"s", 0x53},       {"t", 0x54},
    {"u", 0x55},       {"v", 0x56},       {"w", 0x57},       {"x", 0x58},
    {"y", 0x59},       {"z", 0x5A},
    {"F1", 0x70},      {"F2", 0x71},      {"F3", 0x72},      {"F4", 0x73},
    {"F5", 0x74},      {"F6", 0x75},      {"F7", 0x76},      {"F8", 0x77},
    {"F9", 0x78},      {"F10", 0x79},     {"F11", 0x7A},     {"F12", 0x7B},
    {"num_0", 0x60},   {"num_1", 0x61},   {"num_2", 0x62},   {"num_3", 0x63},
    {"num_4", 0x64},   {"num_5", 0x65},   {"num_6", 0x66},   {"num_7", 0x67},
    {"num_8", 0x68},   {"num_9", 0x69},
    {"num_mul", 0x6A}, {"num_add", 0x6B}, {"num_sep", 0x6C}, {"num_sub", 0x6D},
    {"num_div", 0x6F},
    {"lshift", 0xA0},  {"rshift", 0xA1},  {"lctrl", 0xA2},   {"rctrl", 0xA3},
    {"mouse1", 0x01},  {"mouse2", 0x02},  {"mouse3", 0x04},  {"mouse4", 0x05},
    {"mouse5", 0x06},
    {"bkspc", 0x08},   {"tab", 0x09},     {"enter", 0x0D},   {"space", 0x20},
    {"pgup", 0x21},    {"pgdn", 0x22},    {"end", 0x23},     {"home", 0x24},
    {"arrow_l", 0x25}, {"arrow_u", 0x26}, {"arrow_r", 0x27}, {"arrow_d", 0x28},
    {"insert", 0x2D},  {"delete", 0x2E},
};

// While a slot is null, no key press matches it and saving writes no bind line for it.
const KeyName* keyShowScores = nullptr;
const KeyName* keyShowPlayers = nullptr;
const KeyName* keyShowChat = nullptr;
const KeyName* keyScreenshot = nullptr;
const KeyName* keySay = nullptr;

const KeyName* FindKeyName(const char* text) {
  if (!text) return nullptr;
  for (const KeyName& key : keyNames) {
    // Whole names are compared, so "f1" finds F1 (0x70) and can't stop at "f" or run on to F10.
    if (EqualsIgnoringCase(key.name, text)) return &key;
  }
  return nullptr;
}
