#include "call_counter.h"

#include <cstring>

namespace {
// One entry of the private table: adds one to *count, then jumps to `entry`
// with every register and the stack as the caller left them. The only
// platform difference of the counter: the scratch register and the width of
// the count follow the architecture (eax and 32 bits, rax and 64).
constexpr size_t kThunkBytes = 32;

void WriteCountingThunk(BYTE* out, uintptr_t* count, void* entry) {
  BYTE* p = out;
  auto put = [&p](const void* bytes, size_t n) {
    std::memcpy(p, bytes, n);
    p += n;
  };
#if defined(_WIN64)
  const BYTE movRaxCount[] = {0x48, 0xB8};           // mov rax, imm64
  const BYTE lockIncRax[] = {0xF0, 0x48, 0xFF, 0x00};  // lock inc qword ptr [rax]
  const BYTE movRaxEntry[] = {0x48, 0xB8};           // mov rax, imm64
  put(movRaxCount, sizeof movRaxCount);
  put(&count, sizeof count);
  put(lockIncRax, sizeof lockIncRax);
  put(movRaxEntry, sizeof movRaxEntry);
  put(&entry, sizeof entry);
#else
  const BYTE lockIncAbsolute[] = {0xF0, 0xFF, 0x05};  // lock inc dword ptr [imm32]
  const BYTE movEaxEntry[] = {0xB8};                  // mov eax, imm32
  put(lockIncAbsolute, sizeof lockIncAbsolute);
  put(&count, sizeof count);
  put(movEaxEntry, sizeof movEaxEntry);
  put(&entry, sizeof entry);
#endif
  const BYTE jmpAccumulator[] = {0xFF, 0xE0};  // jmp eax / jmp rax
  put(jmpAccumulator, sizeof jmpAccumulator);
}
}  // namespace

CallCounter::CallCounter(IUnknown* object, int slots)
    : object_(object),
      original_(*reinterpret_cast<void***>(object)),
      slots_(slots),
      counts_(static_cast<size_t>(slots), 0),
      table_(static_cast<size_t>(slots), nullptr) {
  object_->AddRef();
  thunks_ = static_cast<BYTE*>(VirtualAlloc(nullptr, kThunkBytes * static_cast<size_t>(slots),
                                            MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  if (!thunks_) return;  // counts nothing; Calls then stay 0 and the object is untouched
  for (int slot = 0; slot < slots; ++slot) {
    BYTE* thunk = thunks_ + kThunkBytes * static_cast<size_t>(slot);
    WriteCountingThunk(thunk, &counts_[static_cast<size_t>(slot)], original_[slot]);
    table_[static_cast<size_t>(slot)] = thunk;
  }
  FlushInstructionCache(GetCurrentProcess(), thunks_, kThunkBytes * static_cast<size_t>(slots));
  *reinterpret_cast<void***>(object_) = table_.data();
}

CallCounter::~CallCounter() {
  *reinterpret_cast<void***>(object_) = original_;
  object_->Release();
  if (thunks_) VirtualFree(thunks_, 0, MEM_RELEASE);
}

bool CallCounter::Counting() const { return thunks_ != nullptr; }

void CallCounter::Restart() {
  for (uintptr_t& count : counts_) count = 0;
}

uintptr_t CallCounter::Calls(int slot) const {
  return slot >= 0 && slot < slots_ ? counts_[static_cast<size_t>(slot)] : 0;
}

uintptr_t CallCounter::TotalCalls() const {
  uintptr_t total = 0;
  for (uintptr_t count : counts_) total += count;
  return total;
}

std::string CallCounter::Describe() const {
  std::string out;
  for (int slot = 0; slot < slots_; ++slot) {
    const uintptr_t count = counts_[static_cast<size_t>(slot)];
    if (count == 0) continue;
    if (!out.empty()) out += ", ";
    out += "slot " + std::to_string(slot) + ": " + std::to_string(count);
  }
  return out.empty() ? "none" : out;
}
