/*
 * Holds the pointer to the link block and measures, copies and locates its text within fixed
 * bounds.
 */
#include "link/link_block.h"

#include <cstring>

LinkBlock* linkBlock = nullptr;
HWND clientWindow = nullptr;

size_t BoundedLength(const char* field, size_t size) {
  const void* nul = std::memchr(field, 0, size);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size;
}

// `out` needs size + 1 bytes: a field without a NUL is copied whole before one is added.
void CopyField(char* out, const char* field, size_t size) {
  size_t n = BoundedLength(field, size);
  std::memcpy(out, field, n);
  out[n] = '\0';
}

uint32_t VisibleStartValue(const char* place) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place));
}

char* VisibleStartPlace(uint32_t value) {
  // An address below the block wraps round to a large unsigned offset, so the upper check rejects
  // it too.
  const uint32_t offset = value - VisibleStartValue(reinterpret_cast<const char*>(linkBlock));
  if (offset < offsetof(LinkBlock, typedText) || offset >= LinkBlockSize) return nullptr;
  return reinterpret_cast<char*>(linkBlock) + offset;
}

char* TypingLine() {
  return linkBlock->typingPrefix;
}

size_t TypingLineLength() {
  return BoundedLength(linkBlock->typingPrefix, TypingLineCapacity);
}
