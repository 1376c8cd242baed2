// Name tags: for each player the client lists, a name with a health bar drawn
// in the world over the player's ped, turned to face the camera. Positions and
// health are read straight from the host's player table; the camera comes from
// the view matrix the host last set, which the SetTransform replacement keeps.
#include "overlay/name_tags.h"

#include <atomic>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "attach/host_version.h"
#include "attach/image_toolkit.h"
#include "link/link_block.h"
#include "platform/d3dx_matrix.h"
#include "render_hooks/interception_state.h"
#include "text/text_device.h"
#include "text/text_font.h"

D3DMATRIX capturedView = {};
D3DMATRIX capturedWorld = {};

namespace {
constexpr uint32_t kPlayerRowSize = 40;
constexpr int32_t kFirstTaggedRow = 1;
constexpr int32_t kLastTaggedRow = 33;
constexpr int32_t kEndOfTags = -1;
constexpr uint32_t kPedX = 52, kPedY = 56, kPedZ = 60, kPedHealth = 704;

constexpr size_t kNameFieldSize = sizeof(TagRecord::name);
constexpr size_t kNameMax = kNameFieldSize - 1;

constexpr float kNearDistance = 100.0f;
constexpr float kTagScale = 0.2f;
constexpr float kTagDrop = 1.2f;  // the tag hangs this far below the ped's origin
constexpr uint32_t kTagFlags = DRAW_CENTRED | DRAW_NO_CULL | DRAW_SMOOTH;
constexpr float kTagAlpha = 0.6f;

constexpr char kColourEscape = 0x01;
constexpr D3DCOLOR kBarLow = 0x99ff2b2b;
constexpr D3DCOLOR kBarMiddle = 0x99fcff00;
constexpr D3DCOLOR kBarHigh = 0x9900ff00;
constexpr D3DCOLOR kBracket = 0x99ffffff;
constexpr float kMiddleHealth = 30.0f;
constexpr float kHighHealth = 65.0f;

constexpr size_t kColourCodeSize = 5;  // 0x01 and four colour bytes
constexpr size_t kNameTagHead = kNameMax + 2 + kColourCodeSize;  // name, "\n[", bar colour
constexpr size_t kNameTagTail = kColourCodeSize + 1 + 1;        // bracket colour, "]", NUL
// Where the bar must stop so that the tail still fits.
constexpr size_t kBarEnd = NameTagTextSize - kNameTagTail;
static_assert(kBarEnd - kNameTagHead >= 100, "a bar of 100 must fit beside the longest name");

// Whether entry `slot` of the object's first function table is `entry`.
bool SlotHolds(IDirect3DDevice8* device, int slot, const void* entry) {
  void** table = *reinterpret_cast<void***>(device);
  return table && std::atomic_ref<void*>(table[slot]).load(std::memory_order_acquire) == entry;
}

uint32_t ReadHostWord(uint32_t address) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof v);
  return v;
}

float ReadHostFloat(uint32_t address) {
  float v;
  std::memcpy(&v, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof v);
  return v;
}

// The ped of a player-table row, or 0 when there is no table or no ped.
uint32_t PedOfRow(int32_t row) {
  uint32_t table = HostVersion.playerTableAddress;
  if (table == 0) return 0;
  return ReadHostWord(table + kPlayerRowSize * static_cast<uint32_t>(row));
}

size_t PutColour(char* out, size_t at, D3DCOLOR colour) {
  out[at++] = kColourEscape;
  for (int shift = 0; shift < 32; shift += 8) out[at++] = static_cast<char>((colour >> shift) & 0xFF);
  return at;
}

D3DCOLOR BarColour(float health) {
  if (health >= kHighHealth) return kBarHigh;
  if (health >= kMiddleHealth) return kBarMiddle;
  return kBarLow;  // also NaN, for which every comparison fails
}
}  // namespace

bool LocalPedPresent() { return PedOfRow(0) != 0; }

HRESULT STDMETHODCALLTYPE InterceptSetTransform(IDirect3DDevice8* device,
                                                D3DTRANSFORMSTATETYPE state,
                                                const D3DMATRIX* matrix) {
  SetTransformFn forward = previousSetTransform;
  if (!forward) return E_FAIL;  // nothing to hand the call to: refuse rather than recurse
  HRESULT result = forward(device, state, matrix);
  // The world text's own identity world, and the matrix it puts back, are not the host's.
  if (matrix && !TextSetsTransforms()) {
    if (state == D3DTS_VIEW) std::memcpy(&capturedView, matrix, sizeof capturedView);
    else if (state == D3DTS_WORLD) std::memcpy(&capturedWorld, matrix, sizeof capturedWorld);
  }
  return result;
}

void InstallSetTransformInterception(IDirect3DDevice8* device) {
  void* replacement = reinterpret_cast<void*>(&InterceptSetTransform);
  // Writing the slot asks for the page's protection three times, some 20 us
  // under Wine every frame; a slot that already holds the replacement would
  // only get it again, and give back the replacement, which is never kept.
  if (device && SlotHolds(device, kSetTransformSlot, replacement)) return;
  void* previous = RedirectInterfaceSlot(device, 0, replacement, kSetTransformSlot);
  // The slot is written again on every frame that finds it changed; the first
  // entry kept, Direct3D's, stays.
  if (!previousSetTransform) KeepPrevious(previousSetTransform, previous, replacement);
}

bool IsNearLocalPlayer(float x, float y) {
  uint32_t ped = PedOfRow(0);
  if (ped == 0) return false;
  float dx = ReadHostFloat(ped + kPedX) - x;
  float dy = ReadHostFloat(ped + kPedY) - y;
  return std::sqrt(dx * dx + dy * dy) < kNearDistance;
}

size_t BuildNameTagText(char* out, const char* nameField, float health) {
  std::memset(out, 0, NameTagTextSize);
  size_t at = BoundedLength(nameField, kNameMax);
  std::memcpy(out, nameField, at);
  out[at++] = '\n';
  out[at++] = '[';
  at = PutColour(out, at, BarColour(health));
  // Stored to force a 32-bit result: x87 excess precision would turn 30 x 0.1
  // into slightly more than 3 and add a bar.
  volatile float bars = health * 0.1f;
  // One bar per started 10 points: none for 0 or less, nor for NaN (every
  // comparison with it fails); a huge or infinite health fills the room left.
  for (size_t written = 0; static_cast<float>(written) < bars && at < kBarEnd; ++written)
    out[at++] = 'l';
  at = PutColour(out, at, kBracket);
  out[at++] = ']';
  out[at] = '\0';
  return at;
}

void DrawNameTags(IDirect3DDevice8* device) {
  SetTransformFn setTransform = previousSetTransform;
  if (!linkBlock || !setTransform) return;
  char text[NameTagTextSize];
  for (int k = 0; k < TagRecordCount; ++k) {
    const TagRecord& record = linkBlock->tagRecords[k];
    int32_t playerIndex;
    std::memcpy(&playerIndex, &record.playerIndex, sizeof playerIndex);
    if (playerIndex == kEndOfTags) return;
    if (playerIndex < kFirstTaggedRow || playerIndex > kLastTaggedRow) continue;
    if (!LocalPedPresent()) continue;
    uint32_t ped = PedOfRow(playerIndex);
    if (ped == 0) continue;
    float x = ReadHostFloat(ped + kPedX);
    float y = ReadHostFloat(ped + kPedY);
    float z = ReadHostFloat(ped + kPedZ);
    if (!IsNearLocalPlayer(x, y)) continue;

    // For a view of rotation and translation, the transposed rotation undoes
    // the camera's turn, so the tag faces it.
    D3DMATRIX facing;
    D3DXMatrixTranspose(&facing, &capturedView);
    facing._14 = facing._24 = facing._34 = 0.0f;
    facing._41 = facing._42 = facing._43 = 0.0f;
    D3DMATRIX scaling, translation, world;
    D3DXMatrixScaling(&scaling, kTagScale, kTagScale, kTagScale);
    D3DXMatrixTranslation(&translation, x, y, z - kTagDrop);
    D3DXMatrixMultiply(&world, &scaling, &facing);
    D3DXMatrixMultiply(&world, &world, &translation);

    // The client may have emptied the row since: read it again for the health.
    uint32_t healthPed = PedOfRow(playerIndex);
    if (healthPed == 0) continue;
    char name[kNameFieldSize];
    std::memcpy(name, record.name, sizeof name);
    BuildNameTagText(text, name, ReadHostFloat(healthPed + kPedHealth));

    setTransform(device, D3DTS_WORLD, &world);
    textFont.DrawWorldText(text, kTagFlags, 1.0f, 1.0f, 1.0f, kTagAlpha, sizeof text);
    setTransform(device, D3DTS_WORLD, &capturedWorld);
  }
}
