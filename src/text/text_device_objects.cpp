// The one owner of every object the renderer makes on its device: the list
// below. Making them again after a reset, releasing them, and forgetting them
// when the process ends are walks over it, so an object added to the list is
// made, released and forgotten with the others, and a device object field of
// TextFont left off the list does not compile.
#include <cstddef>

#include "text/device_object_makers.h"
#include "text/text_font.h"
#include "text/text_frame.h"

namespace {
enum class Reset { Takes, Keeps };  // what a device reset does to the object

using Step = void (*)(TextFont& font);

struct DeviceObject {
  Reset reset;
  HRESULT (*make)(TextFont& font);  // after every reset, in list order; null: see its line
  Step release;                     // lets go of it through the device and empties its field
  Step forget;                      // empties its field without a call
  size_t bytes;                     // the field's size, for the check below
};

template <auto Field>
void ReleaseInterface(TextFont& font) {
  if (auto* object = font.*Field) {
    font.*Field = nullptr;
    object->Release();
  }
}

// A token without its device cannot be deleted; it is only cleared.
template <auto Field>
void DeleteBlock(TextFont& font) {
  const DWORD token = font.*Field;
  font.*Field = 0;
  if (token != 0 && font.device) font.device->DeleteStateBlock(token);
}

template <auto Field>
void Forget(TextFont& font) {
  font.*Field = {};
}

// The overlay frame draws again from its buffer what it wrote there, and a
// new buffer may come at the old one's address: the frame forgets it with it.
void ReleaseFrameBuffer(TextFont& font) {
  if (font.frameVertexBuffer) ForgetTextFrameVertices();
  ReleaseInterface<&TextFont::frameVertexBuffer>(font);
}
void ForgetFrameBuffer(TextFont& font) {
  if (font.frameVertexBuffer) ForgetTextFrameVertices();
  Forget<&TextFont::frameVertexBuffer>(font);
}

template <typename T>
constexpr size_t FieldBytes(T TextFont::*) {
  return sizeof(T);
}

template <auto Field>
constexpr DeviceObject Interface(Reset reset, HRESULT (*make)(TextFont&)) {
  return {reset, make, &ReleaseInterface<Field>, &Forget<Field>, FieldBytes(Field)};
}

template <auto Field>
constexpr DeviceObject StateBlock(HRESULT (*make)(TextFont&)) {
  return {Reset::Takes, make, &DeleteBlock<Field>, &Forget<Field>, FieldBytes(Field)};
}

// In the order they are made: a maker may use the objects above it.
constexpr DeviceObject kDeviceObjects[] = {
    // The atlas is managed, so a reset keeps it; BuildGlyphAtlas makes it once per device.
    Interface<&TextFont::texture>(Reset::Keeps, nullptr),
    Interface<&TextFont::vertexBuffer>(Reset::Takes, MakeTextVertexBuffer),
    {Reset::Takes, MakeFrameVertexBuffer, ReleaseFrameBuffer, ForgetFrameBuffer,
     FieldBytes(&TextFont::frameVertexBuffer)},
    Interface<&TextFont::quadIndexBuffer>(Reset::Takes, MakeQuadIndexBuffer),
    StateBlock<&TextFont::savedStateBlock>(MakeSavedStateBlock),
    StateBlock<&TextFont::textStateBlock>(RecordTextStateBlock),
    StateBlock<&TextFont::panelStateBlock>(RecordPanelStateBlock),
    StateBlock<&TextFont::frameStateBlock>(RecordFrameStateBlock),
};

constexpr size_t ListedBytes() {
  size_t bytes = 0;
  for (const DeviceObject& object : kDeviceObjects) bytes += object.bytes;
  return bytes;
}
static_assert(offsetof(TextFont, atlasWidth) - offsetof(TextFont, texture) == ListedBytes(),
              "each device object field of TextFont, from texture up to atlasWidth, has its "
              "line in kDeviceObjects");

void ReleaseObjects(TextFont& font, Reset which) {
  for (const DeviceObject& object : kDeviceObjects) {
    if (object.reset == which) object.release(font);
  }
}
}  // namespace

HRESULT TextFont::CreateDeviceResources() {
  if (!device) return E_FAIL;
  // Made twice without a release in between, the first set would leak.
  ReleaseDeviceResources();
  for (const DeviceObject& object : kDeviceObjects) {
    if (object.reset != Reset::Takes || !object.make) continue;
    const HRESULT hr = object.make(*this);
    if (FAILED(hr)) {
      ReleaseDeviceResources();
      return hr;
    }
  }
  // Recording sets nothing on the device; the saved block makes sure of it.
  if (savedStateBlock) device->ApplyStateBlock(savedStateBlock);
  return S_OK;
}

HRESULT TextFont::ReleaseDeviceResources() {
  ReleaseObjects(*this, Reset::Takes);
  return S_OK;
}

HRESULT TextFont::ReleaseTexture() {
  ReleaseObjects(*this, Reset::Keeps);
  device = nullptr;
  return S_OK;
}

void TextFont::ForgetDeviceObjects() {
  for (const DeviceObject& object : kDeviceObjects) object.forget(*this);
  device = nullptr;
}
