#include "guarded_block.h"

#include <cstdlib>

namespace {
constexpr size_t kPage = 4096;
constexpr size_t kDataPages = (LinkBlockSize + kPage - 1) / kPage;
}  // namespace

GuardedLinkBlock::GuardedLinkBlock() {
  region_ = VirtualAlloc(nullptr, (kDataPages + 1) * kPage, MEM_RESERVE | MEM_COMMIT,
                         PAGE_READWRITE);
  if (!region_) std::abort();
  auto* base = static_cast<unsigned char*>(region_);
  DWORD old;
  VirtualProtect(base + kDataPages * kPage, kPage, PAGE_NOACCESS, &old);
  block_ = reinterpret_cast<LinkBlock*>(base + kDataPages * kPage - LinkBlockSize);
  block_->typingPrefix[0] = '>';
  block_->typingPrefix[1] = ' ';
  block_->typingVisibleStart = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block_->typedText));
  previous_ = linkBlock;
  linkBlock = block_;
}

GuardedLinkBlock::~GuardedLinkBlock() {
  linkBlock = previous_;
  VirtualFree(region_, 0, MEM_RELEASE);
}
