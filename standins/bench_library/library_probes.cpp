// The bench build of the library (kez_bench.dll): the same code as kez.dll,
// with the functions that mark its phases wrapped at link time (ld's --wrap,
// see standins/CMakeLists.txt) in probes of bench_probes.h, and one export
// through which the stand-in game shares the probe table. The product is not
// touched: its functions call each other directly and it exports nothing.
//
// A wrapper stands in for the function it wraps wherever another object file
// calls it, and calls the original through its __real_ name. Member functions
// are wrapped as free functions taking the object first, as the 64-bit
// calling convention passes it; this build is 64-bit only.
#include <windows.h>
#include <d3d8.h>

#include "bench_probes.h"
#include "text/text_font.h"

struct GlyphBatch;
struct FrameDrawKey;

namespace {
BenchProbes probes;

struct Probe {
  explicit Probe(int slot) { EnterProbe(probes, slot); }
  ~Probe() { LeaveProbe(probes); }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
};
}  // namespace

extern "C" __declspec(dllexport) BenchProbes* KezBenchProbes() { return &probes; }

// Declares the original under its __real_ name and defines the wrapper under
// its __wrap_ name; `symbol` is the wrapped function's linker name.
#define KEZ_WRAP(Return, Name, symbol, slot, params, args)             \
  Return Real##Name params __asm__("__real_" symbol);                  \
  Return Wrap##Name params __asm__("__wrap_" symbol);                  \
  Return Wrap##Name params {                                           \
    Probe probe(slot);                                                 \
    return Real##Name args;                                            \
  }

KEZ_WRAP(bool, SceneTargetsBackBuffer, "_Z22SceneTargetsBackBufferP16IDirect3DDevice8",
         SceneTargetProbe, (IDirect3DDevice8 * device), (device))
KEZ_WRAP(HRESULT, DrawOverlay, "_Z11DrawOverlayP16IDirect3DDevice8", OverlayProbe,
         (IDirect3DDevice8 * device), (device))
KEZ_WRAP(void, DrawNameTags, "_Z12DrawNameTagsP16IDirect3DDevice8", NameTagsProbe,
         (IDirect3DDevice8 * device), (device))
KEZ_WRAP(HRESULT, MeasureText, "_ZNK8TextFont11MeasureTextEPKcP10TextExtentfy", MeasureProbe,
         (const TextFont* font, const char* text, TextExtent* out, float wrapWidth,
          size_t storage),
         (font, text, out, wrapWidth, storage))
KEZ_WRAP(HRESULT, WrapText, "_ZNK8TextFont8WrapTextEPcfy", MeasureProbe,
         (const TextFont* font, char* text, float width, size_t storage),
         (font, text, width, storage))
KEZ_WRAP(HRESULT, DrawScreenText, "_ZN8TextFont14DrawScreenTextEffmPKcfjy", CornersProbe,
         (TextFont * font, float x, float y, D3DCOLOR colour, const char* text, float wrapX,
          uint32_t flags, size_t storage),
         (font, x, y, colour, text, wrapX, flags, storage))
KEZ_WRAP(HRESULT, DrawWorldText, "_ZN8TextFont13DrawWorldTextEPKcjffffy", CornersProbe,
         (TextFont * font, const char* text, uint32_t flags, float r, float g, float b, float a,
          size_t storage),
         (font, text, flags, r, g, b, a, storage))
KEZ_WRAP(HRESULT, DrawRect, "_ZN8TextFont8DrawRectEfffffm", CornersProbe,
         (TextFont * font, float centreX, float top, float width, float height, float pad,
          D3DCOLOR colour),
         (font, centreX, top, width, height, pad, colour))
KEZ_WRAP(HRESULT, DrawTextBox, "_ZN8TextFont11DrawTextBoxEfffmmPKcjy", CornersProbe,
         (TextFont * font, float centreX, float centreY, float pad, D3DCOLOR boxColour,
          D3DCOLOR textColour, const char* text, uint32_t flags, size_t storage),
         (font, centreX, centreY, pad, boxColour, textColour, text, flags, storage))
KEZ_WRAP(bool, OpenTextFrame, "_Z13OpenTextFrameR8TextFont", FrameProbe, (TextFont & font),
         (font))
KEZ_WRAP(void, CloseTextFrame, "_Z14CloseTextFramev", FrameProbe, (), ())
KEZ_WRAP(void, OpenFrameBatch, "_Z14OpenFrameBatchR10GlyphBatchRK12FrameDrawKey", FrameProbe,
         (GlyphBatch & batch, const FrameDrawKey& key), (batch, key))
KEZ_WRAP(void, CloseFrameBatch, "_Z15CloseFrameBatchR10GlyphBatch", FrameProbe,
         (GlyphBatch & batch), (batch))
#undef KEZ_WRAP
