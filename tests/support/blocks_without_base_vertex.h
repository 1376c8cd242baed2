// A device whose state blocks do not keep the indices' base vertex, as those
// of the d3d8to9 wrapper (a d3d8.dll that many players put beside the game):
// Direct3D 9 takes the base vertex with each draw, so the wrapper keeps the
// one SetIndices gave beside its blocks. Applying a block here puts back the
// index buffer it holds and leaves the base vertex as the device last had
// it. By the device's ApplyStateBlock entry, for the object's life; one at a
// time.
#pragma once
#include <windows.h>
#include <d3d8.h>

#include "text_slot_redirect.h"

class BlocksWithoutBaseVertex {
 public:
  static constexpr int kApplyStateBlockSlot = 54;

  explicit BlocksWithoutBaseVertex(IDirect3DDevice8* device)
      : apply_(device, kApplyStateBlockSlot, reinterpret_cast<void*>(&Apply)) {
    active_ = this;
  }
  ~BlocksWithoutBaseVertex() { active_ = nullptr; }
  BlocksWithoutBaseVertex(const BlocksWithoutBaseVertex&) = delete;
  BlocksWithoutBaseVertex& operator=(const BlocksWithoutBaseVertex&) = delete;

 private:
  static HRESULT STDMETHODCALLTYPE Apply(IDirect3DDevice8* d, DWORD token) {
    IDirect3DIndexBuffer8* indices = nullptr;
    UINT base = 0;
    const bool told = SUCCEEDED(d->GetIndices(&indices, &base));
    if (indices) indices->Release();
    const HRESULT hr =
        active_->apply_.original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD)>()(d, token);
    UINT applied = 0;
    if (told && SUCCEEDED(d->GetIndices(&indices, &applied))) {
      d->SetIndices(indices, base);
      if (indices) indices->Release();
    }
    return hr;
  }

  static inline BlocksWithoutBaseVertex* active_ = nullptr;
  TextSlotRedirect apply_;
};
