// Counts the draws a device is asked for, of all four kinds Direct3D 8 has
// (from a buffer or from memory, with indices or without), by pointing those
// entries of its function table at counting functions for the counter's
// life. One counter at a time.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include "text_slot_redirect.h"

// Each replacement adds one to the live counter's total, then passes its arguments unchanged to
// the function the entry held before, so the drawing still happens and the caller gets the real
// result. A table entry carries no counter object, so the replacements are static and reach theirs
// through active_, which must be set whenever a draw arrives.
class DrawCounter {
 public:
  explicit DrawCounter(IDirect3DDevice8* device)
      : draw_(device, kDrawPrimitiveSlot, reinterpret_cast<void*>(&Draw)),
        drawUp_(device, kDrawPrimitiveUpSlot, reinterpret_cast<void*>(&DrawUp)),
        indexed_(device, kDrawIndexedPrimitiveSlot, reinterpret_cast<void*>(&Indexed)),
        indexedUp_(device, kDrawIndexedPrimitiveUpSlot, reinterpret_cast<void*>(&IndexedUp)) {
    active_ = this;
  }
  // This body runs before the four redirects put their entries back, so for a moment the table
  // still leads to the counting functions while active_ is null: no draw may come in during
  // teardown.
  ~DrawCounter() { active_ = nullptr; }
  DrawCounter(const DrawCounter&) = delete;
  DrawCounter& operator=(const DrawCounter&) = delete;

  // Counts calls, not primitives: one draw of 12 triangles adds 1, and a draw the device refuses
  // counts too.
  int Draws() const { return draws_; }

 private:
  static HRESULT STDMETHODCALLTYPE Draw(IDirect3DDevice8* d, D3DPRIMITIVETYPE type, UINT start,
                                        UINT primitives) {
    ++active_->draws_;
    // Calling d->DrawPrimitive here would go through the redirected entry and come straight back
    // without end, hence the saved pointer.
    return active_->draw_.original<decltype(&Draw)>()(d, type, start, primitives);
  }
  static HRESULT STDMETHODCALLTYPE DrawUp(IDirect3DDevice8* d, D3DPRIMITIVETYPE type,
                                          UINT primitives, const void* data, UINT stride) {
    ++active_->draws_;
    return active_->drawUp_.original<decltype(&DrawUp)>()(d, type, primitives, data, stride);
  }
  static HRESULT STDMETHODCALLTYPE Indexed(IDirect3DDevice8* d, D3DPRIMITIVETYPE type,
                                           UINT minIndex, UINT vertices, UINT start,
                                           UINT primitives) {
    ++active_->draws_;
    return active_->indexed_.original<decltype(&Indexed)>()(d, type, minIndex, vertices, start,
                                                              primitives);
  }
  static HRESULT STDMETHODCALLTYPE IndexedUp(IDirect3DDevice8* d, D3DPRIMITIVETYPE type,
                                             UINT minIndex, UINT vertices, UINT primitives,
                                             const void* indices, D3DFORMAT format,
                                             const void* data, UINT stride) {
    ++active_->draws_;
    return active_->indexedUp_.original<decltype(&IndexedUp)>()(
        d, type, minIndex, vertices, primitives, indices, format, data, stride);
  }

  static inline DrawCounter* active_ = nullptr;
  TextSlotRedirect draw_, drawUp_, indexed_, indexedUp_;
  int draws_ = 0;
};
