// A link block whose last byte is followed by an inaccessible page, so that a
// read or write past the block faults at once. Installs itself as linkBlock.
#pragma once
#include "link/link_block.h"

class GuardedLinkBlock {
 public:
  GuardedLinkBlock();
  ~GuardedLinkBlock();
  GuardedLinkBlock(const GuardedLinkBlock&) = delete;
  GuardedLinkBlock& operator=(const GuardedLinkBlock&) = delete;

  LinkBlock* block() const { return block_; }
  unsigned char* bytes() const { return reinterpret_cast<unsigned char*>(block_); }
  LinkBlock* operator->() const { return block_; }

 private:
  void* region_ = nullptr;
  LinkBlock* block_ = nullptr;
  LinkBlock* previous_ = nullptr;
};
