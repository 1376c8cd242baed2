#include "link/link_block.h"

#include <cstring>

LinkBlock* linkBlock = nullptr;
HWND clientWindow = nullptr;

size_t BoundedLength(const char* field, size_t size) {
  const void* nul = std::memchr(field, 0, size);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size;
}

void CopyField(char* out, const char* field, size_t size) {
  size_t n = BoundedLength(field, size);
  std::memcpy(out, field, n);
  out[n] = '\0';
}

char* TypingLine() {
  return linkBlock->typingPrefix;
}

size_t TypingLineLength() {
  return BoundedLength(linkBlock->typingPrefix, TypingLineCapacity);
}
