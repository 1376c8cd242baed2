#pragma once

// Same length, and equal byte for byte once a-z are read as A-Z; no other
// byte is folded.
bool EqualsIgnoringCase(const char* a, const char* b);
