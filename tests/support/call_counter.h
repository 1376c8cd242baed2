// Counts every call made into one COM object, whatever its method. The
// object's own function-table pointer is pointed at a private table whose
// entries each add one to their slot's count and jump on to the entry they
// stand for, so the object behaves as before and other objects of its class
// are not affected. The counter holds a reference of its own, so that an
// object released to nothing meanwhile is still there to be given its table
// back when the counter ends.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <string>
#include <vector>

// Function-table sizes (IUnknown's three entries included).
inline constexpr int kDeviceSlots = 97;        // IDirect3DDevice8
inline constexpr int kTextureSlots = 19;       // IDirect3DTexture8
inline constexpr int kVertexBufferSlots = 14;  // IDirect3DVertexBuffer8
inline constexpr int kIndexBufferSlots = 14;   // IDirect3DIndexBuffer8
inline constexpr int kReleaseSlot = 2;         // IUnknown::Release

class CallCounter {
 public:
  CallCounter(IUnknown* object, int slots);
  ~CallCounter();
  CallCounter(const CallCounter&) = delete;
  CallCounter& operator=(const CallCounter&) = delete;

  // False when no table could be made: nothing is counted then.
  bool Counting() const;
  // Counts from zero again.
  void Restart();
  uintptr_t Calls(int slot) const;
  uintptr_t TotalCalls() const;
  // "slot n: c" for every slot called, or "none".
  std::string Describe() const;

 private:
  IUnknown* object_;
  void** original_;
  int slots_;
  std::vector<uintptr_t> counts_;
  std::vector<void*> table_;
  BYTE* thunks_ = nullptr;
};
