// The chat log: ten 150-byte lines in the link block, line 0 the newest.
#pragma once
#include <cstddef>

#include "kez/link_block.h"

inline constexpr size_t ChatTextMaxLength = KEZ_CHAT_LINE_SIZE - 1;

// Moves every line one down and makes `text` the newest line, raising chatBusy
// while it writes. A text over 149 characters is cut to 149.
void PrintToChat(const char* text);

// Writes zero over all ten lines; chatBusy is left alone.
void ClearChatLog();
