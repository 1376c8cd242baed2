#include "guarded_block.h"

#include <cstdlib>

namespace {
constexpr size_t kPage = 4096;
constexpr size_t kDataPages = (LinkBlockSize + kPage - 1) / kPage;
}  // namespace

GuardedLinkBlock::GuardedLinkBlock() {
  // Top down: in a 64-bit process the block then lies above 4 GiB, where its
  // 32-bit visible-start field must still name the right byte.
  region_ = VirtualAlloc(nullptr, (kDataPages + 1) * kPage, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN,
                         PAGE_READWRITE);
  if (!region_) std::abort();
  auto* base = static_cast<unsigned char*>(region_);
  DWORD old;
  VirtualProtect(base + kDataPages * kPage, kPage, PAGE_NOACCESS, &old);
  block_ = reinterpret_cast<LinkBlock*>(base + kDataPages * kPage - LinkBlockSize);
  block_->typingPrefix[0] = '>';
  block_->typingPrefix[1] = ' ';
  previous_ = linkBlock;
  linkBlock = block_;
  block_->typingVisibleStart = VisibleStartValue(block_->typedText);
}

GuardedLinkBlock::~GuardedLinkBlock() {
  linkBlock = previous_;
  VirtualFree(region_, 0, MEM_RELEASE);
}
