#include "link/chat_log.h"

#include <cstring>

#include "link/link_block.h"

void PrintToChat(const char* text) {
  LinkBlock* block = linkBlock;
  WriteShared(block->chatBusy, 1);
  std::memmove(block->chatLines[1], block->chatLines[0], ChatLineSize * (ChatLineCount - 1));
  // Line 0 holds exactly the text: no format, so a '%' is an ordinary character.
  char* line = block->chatLines[0];
  size_t n = strnlen(text, ChatTextMaxLength);
  std::memcpy(line, text, n);
  line[n] = '\0';
  WriteShared(block->chatBusy, 0);
}

void ClearChatLog() {
  std::memset(linkBlock->chatLines, 0, sizeof(linkBlock->chatLines));
}
