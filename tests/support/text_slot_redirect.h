// Points one entry of a COM object's function table at a test's own function
// for the life of the object, and puts the original back afterwards. The table
// is shared by every object of the class, so the redirect is kept short.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

class TextSlotRedirect {
 public:
  TextSlotRedirect(void* object, int slot, void* replacement)
      : entry_(*reinterpret_cast<void***>(object) + slot) {
    original_ = Write(replacement);
  }
  ~TextSlotRedirect() { Write(original_); }
  TextSlotRedirect(const TextSlotRedirect&) = delete;
  TextSlotRedirect& operator=(const TextSlotRedirect&) = delete;

  template <typename F>
  F original() const { return reinterpret_cast<F>(original_); }

 private:
  void* Write(void* value) {
    DWORD old = 0;
    if (!VirtualProtect(entry_, sizeof(void*), PAGE_EXECUTE_READWRITE, &old)) {
      ADD_FAILURE() << "VirtualProtect refused the function table";
      return *entry_;
    }
    void* previous = *entry_;
    *entry_ = value;
    VirtualProtect(entry_, sizeof(void*), old, &old);
    return previous;
  }

  void** entry_;
  void* original_ = nullptr;
};

// Function-table slots of IDirect3DDevice8 and IDirect3DVertexBuffer8 the tests redirect.
inline constexpr int kGetDeviceCapsSlot = 7;
inline constexpr int kSetRenderStateSlot = 50;
inline constexpr int kBeginStateBlockSlot = 52;
inline constexpr int kEndStateBlockSlot = 53;
inline constexpr int kDeleteStateBlockSlot = 56;
inline constexpr int kSetTextureSlot = 61;
inline constexpr int kSetTextureStageStateSlot = 63;
inline constexpr int kDrawPrimitiveSlot = 70;
inline constexpr int kDrawIndexedPrimitiveSlot = 71;
inline constexpr int kDrawPrimitiveUpSlot = 72;
inline constexpr int kDrawIndexedPrimitiveUpSlot = 73;
inline constexpr int kVertexBufferLockSlot = 11;
inline constexpr int kVertexBufferUnlockSlot = 12;
inline constexpr int kTextureLockRectSlot = 16;
inline constexpr int kTextureUnlockRectSlot = 17;
inline constexpr int kCreateVertexBufferSlot = 23;
