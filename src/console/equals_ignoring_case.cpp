#include "console/equals_ignoring_case.h"

namespace {
// Only a-z fold: key names and commands are ASCII words, and folding bytes from
// 0x80 up would depend on a code page the player's system happens to use.
unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }
}  // namespace

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(*a);
    const unsigned char y = static_cast<unsigned char>(*b);
    if (Fold(x) != Fold(y)) return false;  // also when only one of them has ended
    if (x == '\0') return true;
  }
}
