// Console replies: composed in 128 bytes and printed to the chat log.
#pragma once
#include <cstddef>

inline constexpr size_t ConsoleMessageSize = 128;  // at most 127 characters

// Prints `format` with its one "%s" replaced by `text`. When the whole would
// not fit, `text` is shortened and ends in "..." so that the message keeps its
// own closing words (a quote and a full stop the player should still see).
void PrintConsoleMessage(const char* format, const char* text);
