// The frame's knowledge of the device's state: see frame_block_states.h.
#include "text/frame_block_states.h"

#include <cstdint>

#include "text/device_object_makers.h"
#include "text/held_reference.h"
#include "text/text_font.h"

namespace {
constexpr size_t kTrackedStates = 2 * MaxBlockSettings;
struct BlockTable {
  DWORD block = 0;
  size_t count = 0;
  BlockSetting settings[MaxBlockSettings];
  uint8_t tracked[MaxBlockSettings];  // where each setting's state is in BlockTables::states
};
struct BlockTables {
  const TextFont* font = nullptr;
  DWORD textBlock = 0, panelBlock = 0;
  const void* texture = nullptr;
  uint32_t flags = 0;
  BlockSetting states[kTrackedStates];  // the value is not used
  size_t stateCount = 0;
  BlockTable text, panel;
  size_t cullMode = 0, minFilter = 0, magFilter = 0;  // in `states`
  bool usable = false;  // both blocks read and the three states the frame sets among them
};
BlockTables tables;

// One tracked state (at the same index in BlockTables::states): the value the
// device holds, as far as the frame knows, and the host's value when the
// frame opened, read the first time the frame would set the state.
struct TrackedState {
  uint64_t held = 0;
  bool known = false;   // `held` is what the device holds
  uint64_t host = 0;
  bool told = false;    // `host` read
  bool changed = false;  // set by the frame since
};
TrackedState tracked[kTrackedStates];

// Whether the host's values are read this frame, and what reading them holds.
struct HostStates {
  bool read = false;
  HeldReference<IDirect3DBaseTexture8> texture;  // counted until put back
  D3DVIEWPORT8 viewport;
};
HostStates host;

void ForgetHeldValues() {
  for (TrackedState& t : tracked) t.known = false;
}

// A viewport as a block's setting holds it: width and height of one at the
// target's origin, over the whole depth range; ~0 for any other.
uint64_t ViewportValue(const D3DVIEWPORT8& v) {
  if (v.X != 0 || v.Y != 0 || v.MinZ != 0.0f || v.MaxZ != 1.0f) return ~uint64_t{0};
  return (uint64_t{v.Width} << 32) | v.Height;
}

size_t TrackedIndex(BlockSettingKind kind, DWORD stage, DWORD state) {
  size_t i = 0;
  while (i < tables.stateCount && !(tables.states[i].kind == kind &&
                                    tables.states[i].stage == stage && tables.states[i].state == state))
    ++i;
  if (i == tables.stateCount) tables.states[tables.stateCount++] = {kind, stage, state, 0};
  return i;
}

bool ReadBlock(const TextFont& font, DWORD block, BlockTable& table) {
  table.block = block;
  table.count = RecordedBlockSettings(font, block, table.settings);
  for (size_t i = 0; i < table.count; ++i) {
    const BlockSetting& s = table.settings[i];
    table.tracked[i] = static_cast<uint8_t>(TrackedIndex(s.kind, s.stage, s.state));
  }
  return table.count != 0;
}

// The viewport a block's settings hold, or ~0 for none.
uint64_t ViewportOf(const BlockTable& table) {
  for (size_t i = 0; i < table.count; ++i)
    if (table.settings[i].kind == BlockSettingKind::Viewport) return table.settings[i].value;
  return ~uint64_t{0};
}

void ReadBlockTables(const TextFont& font) {
  if (tables.font == &font && tables.textBlock == font.textStateBlock &&
      tables.panelBlock == font.panelStateBlock && tables.texture == font.texture &&
      tables.flags == font.flags)
    return;
  tables.font = &font;
  tables.textBlock = font.textStateBlock;
  tables.panelBlock = font.panelStateBlock;
  tables.texture = font.texture;
  tables.flags = font.flags;
  tables.stateCount = 0;
  const bool read = ReadBlock(font, font.textStateBlock, tables.text) &
                    ReadBlock(font, font.panelStateBlock, tables.panel);
  const size_t before = tables.stateCount;
  tables.cullMode = TrackedIndex(BlockSettingKind::Render, 0, D3DRS_CULLMODE);
  tables.minFilter = TrackedIndex(BlockSettingKind::Stage, 0, D3DTSS_MINFILTER);
  tables.magFilter = TrackedIndex(BlockSettingKind::Stage, 0, D3DTSS_MAGFILTER);
  const bool frameStatesInBlocks = tables.stateCount == before;
  // Both blocks hold the same whole-target viewport, or neither holds one: a
  // viewport that only one of them is known to hold is not tracked.
  tables.usable = read && frameStatesInBlocks && ViewportOf(tables.text) == ViewportOf(tables.panel);
}

const BlockTable* TableOf(DWORD block) {
  if (!tables.usable) return nullptr;
  if (block == tables.text.block) return &tables.text;
  if (block == tables.panel.block) return &tables.panel;
  return nullptr;
}

// The host's value of tracked state `index` into its `host`; false when the
// device will not tell it.
bool ReadHostState(IDirect3DDevice8* device, size_t index) {
  const BlockSetting& s = tables.states[index];
  DWORD value = 0;
  switch (s.kind) {
    case BlockSettingKind::Render:
      if (FAILED(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), &value)))
        return false;
      tracked[index].host = value;
      return true;
    case BlockSettingKind::Stage:
      if (FAILED(device->GetTextureStageState(
              s.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state), &value)))
        return false;
      tracked[index].host = value;
      return true;
    case BlockSettingKind::Texture: {
      IDirect3DBaseTexture8* texture = nullptr;
      if (FAILED(device->GetTexture(0, &texture))) return false;
      host.texture.Hold(texture);
      tracked[index].host = reinterpret_cast<uintptr_t>(texture);
      return true;
    }
    case BlockSettingKind::Viewport:
      if (FAILED(device->GetViewport(&host.viewport))) return false;
      tracked[index].host = ViewportValue(host.viewport);
      return true;
  }
  return false;
}

// Sets tracked state `index` to `value`, as its setting holds it.
void SetState(IDirect3DDevice8* device, size_t index, uint64_t value) {
  const BlockSetting& s = tables.states[index];
  switch (s.kind) {
    case BlockSettingKind::Render:
      device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), static_cast<DWORD>(value));
      break;
    case BlockSettingKind::Stage:
      device->SetTextureStageState(s.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state),
                                   static_cast<DWORD>(value));
      break;
    case BlockSettingKind::Texture:
      device->SetTexture(0,
                         reinterpret_cast<IDirect3DBaseTexture8*>(static_cast<uintptr_t>(value)));
      break;
    case BlockSettingKind::Viewport: {
      const D3DVIEWPORT8 viewport = {0, 0, static_cast<DWORD>(value >> 32),
                                     static_cast<DWORD>(value & 0xFFFFFFFFu), 0.0f, 1.0f};
      device->SetViewport(&viewport);
      break;
    }
  }
}

void PutBackHostState(IDirect3DDevice8* device, size_t index) {
  // The host's viewport may be one no setting holds: it goes back whole.
  if (tables.states[index].kind == BlockSettingKind::Viewport)
    device->SetViewport(&host.viewport);
  else
    SetState(device, index, tracked[index].host);
}

// Sets a tracked state unless the device is known to hold `value` already.
// While the frame reads the host's values, a state's is read the first time
// the frame would set it; false, with nothing set, when the device will not
// tell it (what is set then could not be put back).
bool SetTracked(IDirect3DDevice8* device, size_t index, uint64_t value) {
  TrackedState& t = tracked[index];
  if (host.read && !t.told) {
    if (!ReadHostState(device, index)) return false;
    t.told = true;
    t.held = t.host;
    // A viewport no block would set is not known: any block's is set.
    t.known = t.host != ~uint64_t{0};
  }
  if (t.known && t.held == value) return true;
  SetState(device, index, value);
  t.held = value;
  t.known = true;
  t.changed = true;
  return true;
}

}  // namespace

void ReadFrameBlockStates(const TextFont& font) {
  ReadBlockTables(font);
  ForgetHeldValues();
}

void ForgetFrameBlockStates() { tables.font = nullptr; }

bool ReadHostStates(IDirect3DDevice8* device) {
  host.read = false;
  if (!tables.usable) return false;
  // What every draw sets is read now: a render state and two texture stage
  // states tell whether the device tells its states at all.
  const size_t now[] = {tables.cullMode, tables.minFilter, tables.magFilter};
  for (size_t i : now)
    if (!ReadHostState(device, i)) return false;
  for (size_t i = 0; i < tables.stateCount; ++i) tracked[i].told = tracked[i].changed = false;
  for (size_t i : now) {
    tracked[i].told = true;
    tracked[i].held = tracked[i].host;
    tracked[i].known = true;
  }
  host.read = true;
  return true;
}

void PutBackHostStates(IDirect3DDevice8* device) {
  if (!host.read) return;
  for (size_t i = 0; i < tables.stateCount; ++i)
    if (tracked[i].changed) PutBackHostState(device, i);
  host.texture.LetGo();
  host.read = false;
}

bool UseFrameBlock(IDirect3DDevice8* device, DWORD block, bool first) {
  const BlockTable* table = TableOf(block);
  if (host.read && !table) return false;
  if (table && (!first || host.read)) {
    for (size_t i = 0; i < table->count; ++i)
      if (!SetTracked(device, table->tracked[i], table->settings[i].value)) return false;
    return true;
  }
  if (FAILED(device->ApplyStateBlock(block))) return false;
  if (!table) {
    ForgetHeldValues();  // what an unknown block set is not known
    return true;
  }
  for (size_t i = 0; i < table->count; ++i) {
    tracked[table->tracked[i]].held = table->settings[i].value;
    tracked[table->tracked[i]].known = true;
  }
  return true;
}

bool SetFrameDrawSettings(IDirect3DDevice8* device, DWORD cullMode, bool smooth, bool sampled) {
  const DWORD filter = smooth ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  if (!tables.usable) {
    // Without the tables every draw sets what it needs on top of its block.
    device->SetRenderState(D3DRS_CULLMODE, cullMode);
    if (sampled) {
      device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
      device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    }
    return true;
  }
  return SetTracked(device, tables.cullMode, cullMode) &&
         (!sampled || (SetTracked(device, tables.minFilter, filter) &&
                       SetTracked(device, tables.magFilter, filter)));
}
