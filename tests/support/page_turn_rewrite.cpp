#include "page_turn_rewrite.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kPage = 4096;
PageTurnRewrite* active = nullptr;  // one at a time
}  // namespace

PageTurnRewrite::PageTurnRewrite(size_t beforeTurn) {
  region_ = static_cast<BYTE*>(
      VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!region_ || beforeTurn == 0 || beforeTurn > kPage || active) std::abort();
  text_ = reinterpret_cast<char*>(region_ + kPage - beforeTurn);
  active = this;
  handler_ = AddVectoredExceptionHandler(1, Handler);
}

PageTurnRewrite::~PageTurnRewrite() {
  RemoveVectoredExceptionHandler(handler_);
  active = nullptr;
  VirtualFree(region_, 0, MEM_RELEASE);
}

void PageTurnRewrite::Put(const std::string& bytes) {
  DWORD old;
  VirtualProtect(region_ + kPage, kPage, PAGE_READWRITE, &old);
  armed_ = false;
  std::memcpy(text_, bytes.data(), bytes.size());
}

void PageTurnRewrite::RewriteAtTurn(const std::string& start) {
  start_ = start;
  armed_ = true;
  DWORD old;
  VirtualProtect(region_ + kPage, kPage, PAGE_NOACCESS, &old);
}

namespace {
// Whether the exception is a read of the shut page, which starts at `page`.
// 32-bit Wine run by qemu raises such a read as an illegal instruction, with
// no address: while the page is shut, that is taken for the read (a true one
// comes again once the page is open, and is not handled then).
bool ReadOfShutPage(const EXCEPTION_RECORD* record, const BYTE* page) {
  if (record->ExceptionCode == EXCEPTION_ILLEGAL_INSTRUCTION) return true;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
    return false;
  const auto address = reinterpret_cast<const BYTE*>(record->ExceptionInformation[1]);
  return address >= page && address < page + kPage;
}
}  // namespace

LONG CALLBACK PageTurnRewrite::Handler(EXCEPTION_POINTERS* info) {
  PageTurnRewrite* self = active;
  if (!self || !self->armed_ || !ReadOfShutPage(info->ExceptionRecord, self->region_ + kPage))
    return EXCEPTION_CONTINUE_SEARCH;
  std::memcpy(self->text_, self->start_.data(), self->start_.size());
  DWORD old;
  VirtualProtect(self->region_ + kPage, kPage, PAGE_READWRITE, &old);
  self->armed_ = false;
  ++self->rewrites_;
  return EXCEPTION_CONTINUE_EXECUTION;
}
