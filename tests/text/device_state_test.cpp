// The renderer's device resources: the recorded state blocks, the bracket that
// gives the host its state back after every call (or draws nothing when it
// cannot save that state), and the reset cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "blocks_without_base_vertex.h"
#include "device_state_snapshot.h"
#include "draw_counter.h"
#include "text_device_test.h"
#include "text/text_font.h"
#include "text/text_frame.h"
#include "text_slot_redirect.h"

namespace {

// What a host might have set: every state the blocks touch, none at the
// value the blocks give it. D3DRS_EDGEANTIALIAS is left out: this Wine takes
// it but always reads it back as 0, whatever was set.
const RenderValue kHostRender[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},          {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},       {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_ALPHATESTENABLE, FALSE},       {D3DRS_ALPHAREF, 0x40},
    {D3DRS_ALPHAFUNC, D3DCMP_LESS},       {D3DRS_FILLMODE, D3DFILL_WIREFRAME},
    {D3DRS_CULLMODE, D3DCULL_CW},         {D3DRS_STENCILENABLE, TRUE},
    {D3DRS_CLIPPING, FALSE},
    {D3DRS_CLIPPLANEENABLE, 1},           {D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE}, {D3DRS_FOGENABLE, TRUE},
    {D3DRS_LIGHTING, FALSE},              {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ZFUNC, D3DCMP_GREATER},        {D3DRS_AMBIENT, 0xFF102030},
    {D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED},
    {D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT},
};
// Each value differs from the one the text block gives the same state, so a state that was not put
// back shows up as a mismatch. Stage 0 COLOROP, for example, is ADD here and MODULATE in the text
// block. A state added to a block needs a differing entry here too.
const StageValue kHostStage[] = {
    {0, D3DTSS_COLOROP, D3DTOP_ADD},          {0, D3DTSS_COLORARG1, D3DTA_CURRENT},
    {0, D3DTSS_COLORARG2, D3DTA_TFACTOR},     {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2},
    {0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR},     {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},    {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR},    {0, D3DTSS_TEXCOORDINDEX, 1},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2},
    {1, D3DTSS_COLOROP, D3DTOP_MODULATE},     {1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},  {0, D3DTSS_ADDRESSV, D3DTADDRESS_MIRROR},
    {0, D3DTSS_RESULTARG, D3DTA_TEMP},
};
// In Direct3D 8 a vertex shader handle may be a plain vertex format code, so reading it back needs
// no shader object.
constexpr DWORD kHostVertexShader = D3DFVF_XYZ | D3DFVF_DIFFUSE;
// Every field differs from the whole 800 x 600 target with depth range 0 to 1, so
// ViewportIsWholeTarget is false until something sets another viewport.
const D3DVIEWPORT8 kHostViewport = {8, 16, 320, 240, 0.25f, 0.75f};
// Three position floats and one DWORD of diffuse colour: 12 + 4 = 16 bytes, matching
// kHostVertexShader.
constexpr UINT kHostStride = 16;
constexpr UINT kHostBaseVertex = 37;  // the host's indices' base vertex: not the frame's 0

// Plays the host: SetHostState puts known values on the device, and ExpectHostState reads the same
// ones back. A state added to one must be added to the other; the two tables are shared, but the
// bound objects, material and viewport are written out in both.
class TextDeviceState : public TextDeviceTest {
 protected:
  void SetUp() override {
    TextDeviceTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // lines below would run on a device that may not exist.
    ASSERT_FALSE(HasFatalFailure());
    // The managed pool lets these three objects live through device->Reset. A default-pool object
    // held by the fixture would make the reset test fail whatever the font did.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &hostTexture),
              D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &hostBuffer), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &hostIndices),
              D3D_OK);
    // Channels are all distinct within each colour, so a mixed-up or zeroed material does not
    // compare equal by chance.
    hostMaterial.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    hostMaterial.Ambient = {0.1f, 0.2f, 0.3f, 0.4f};
    hostMaterial.Power = 3.0f;
  }
  // Runs even when SetUp stopped halfway, hence the null checks. The host objects are released
  // before the base class tears down what they were made from.
  void TearDown() override {
    if (hostTexture) hostTexture->Release();
    if (hostBuffer) hostBuffer->Release();
    if (hostIndices) hostIndices->Release();
    TextDeviceTest::TearDown();
  }

  // Binds objects as well as values, since a state bracket has to give back both. Tests call it
  // again before each block they apply, so leftovers of an earlier block cannot satisfy a later
  // check.
  void SetHostState() {
    for (const RenderValue& r : kHostRender) device->SetRenderState(r.state, r.value);
    for (const StageValue& s : kHostStage) device->SetTextureStageState(s.stage, s.state, s.value);
    device->SetTexture(0, hostTexture);
    device->SetVertexShader(kHostVertexShader);
    device->SetStreamSource(0, hostBuffer, kHostStride);
    device->SetIndices(hostIndices, kHostBaseVertex);
    device->SetMaterial(&hostMaterial);
    device->SetViewport(&kHostViewport);
  }

  // The label goes into the trace, so a failure names the drawing call it followed.
  void ExpectHostState(const char* after) {
    SCOPED_TRACE(after);
    for (const RenderValue& r : kHostRender) {
      // No table entry has this value, so a getter that fails and leaves the variable alone is
      // reported as a mismatch.
      DWORD value = 0xDEADBEEF;
      device->GetRenderState(r.state, &value);
      EXPECT_EQ(value, r.value) << "render state " << r.state;
    }
    for (const StageValue& s : kHostStage) {
      DWORD value = 0xDEADBEEF;
      device->GetTextureStageState(s.stage, s.state, &value);
      EXPECT_EQ(value, s.value) << "stage " << s.stage << " state " << s.state;
    }
    // The Get calls for textures, streams and indices add a reference to what they return. Each is
    // released below, or the host objects would outlive TearDown.
    IDirect3DBaseTexture8* texture = nullptr;
    device->GetTexture(0, &texture);
    EXPECT_EQ(texture, hostTexture);
    if (texture) texture->Release();
    DWORD shader = 0;
    device->GetVertexShader(&shader);
    EXPECT_EQ(shader, kHostVertexShader);
    IDirect3DVertexBuffer8* buffer = nullptr;
    UINT stride = 0;
    device->GetStreamSource(0, &buffer, &stride);
    EXPECT_EQ(buffer, hostBuffer);
    EXPECT_EQ(stride, kHostStride);
    if (buffer) buffer->Release();
    IDirect3DIndexBuffer8* indices = nullptr;
    UINT base = 0;
    device->GetIndices(&indices, &base);
    EXPECT_EQ(indices, hostIndices);
    EXPECT_EQ(base, kHostBaseVertex);
    if (indices) indices->Release();
    D3DMATERIAL8 material = {};
    device->GetMaterial(&material);
    // One field from each part of the material stands for the whole: a diffuse channel, an ambient
    // channel and the power.
    EXPECT_EQ(material.Diffuse.b, hostMaterial.Diffuse.b);
    EXPECT_EQ(material.Ambient.a, hostMaterial.Ambient.a);
    EXPECT_EQ(material.Power, hostMaterial.Power);
    D3DVIEWPORT8 viewport = {};
    device->GetViewport(&viewport);
    // The struct is six 4-byte fields without padding, and 0.25 and 0.75 are exact in binary, so a
    // byte comparison is sound.
    EXPECT_EQ(std::memcmp(&viewport, &kHostViewport, sizeof viewport), 0) << "viewport";
  }

  // Whether the device's viewport covers the whole 800 x 600 back buffer.
  bool ViewportIsWholeTarget() {
    D3DVIEWPORT8 viewport = {};
    device->GetViewport(&viewport);
    return viewport.X == 0 && viewport.Y == 0 && viewport.Width == kWidth &&
           viewport.Height == kHeight && viewport.MinZ == 0.0f && viewport.MaxZ == 1.0f;
  }

  // Keeps the same marker as ExpectHostState, so a refused read cannot pass for a real value such
  // as 0.
  DWORD RenderState(D3DRENDERSTATETYPE state) {
    DWORD value = 0xDEADBEEF;
    device->GetRenderState(state, &value);
    return value;
  }
  DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state) {
    DWORD value = 0xDEADBEEF;
    device->GetTextureStageState(stage, state, &value);
    return value;
  }

  // The fixture owns one reference to each of these; the device's bindings hold their own.
  IDirect3DTexture8* hostTexture = nullptr;
  IDirect3DVertexBuffer8* hostBuffer = nullptr;
  IDirect3DIndexBuffer8* hostIndices = nullptr;
  D3DMATERIAL8 hostMaterial = {};
};

TEST_F(TextDeviceState, HostStateSurvivesCreationAndEveryDrawingCall) {
  TextFont font("Arial", 10, FONT_BOLD);
  ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
  SetHostState();
  // Taken before the resources are made, so creation is held to the same standard as drawing:
  // recording the blocks must not disturb the host either.
  const DeviceStateSnapshot host = TakeDeviceState(device);
  // Checks twice: against the fixed tables, which names the exact state, and against the snapshot
  // taken above, which does not depend on those tables.
  auto expectHost = [&](const char* after) {
    ExpectHostState(after);
    EXPECT_EQ(FirstDifference(host, TakeDeviceState(device)), "") << after;
  };
  ASSERT_EQ(font.CreateDeviceResources(), S_OK);
  expectHost("after CreateDeviceResources");

  // The literal is split after the last \xFF because "cd" would otherwise be read as more hex
  // digits. It has a zero byte at index 3, so strlen would give 3; the calls pass sizeof, which is
  // 16 with the terminator.
  const char colourful[] = "Ab\x01\x00\xFF\x00\xFF" "cd\tef\ngh";
  BeginFrame();
  EXPECT_EQ(font.DrawScreenText(10, 10, 0xFFFFFFFF, colourful, 0, DRAW_SMOOTH, sizeof(colourful)),
            S_OK);
  expectHost("after DrawScreenText");
  // Asks for other flags than the screen text, so the bracket is also tried with centring and
  // without culling.
  EXPECT_EQ(font.DrawWorldText(colourful, DRAW_CENTRED | DRAW_NO_CULL | DRAW_SMOOTH, 1, 1, 1, 1,
                               sizeof(colourful)),
            S_OK);
  expectHost("after DrawWorldText");
  EXPECT_EQ(font.DrawRect(100, 100, 50, 20, 4, 0xFF808080), S_OK);
  expectHost("after DrawRect");
  EXPECT_EQ(font.DrawTextBox(300, 300, 4, 0xFF808080, 0xFFFFFFFF, "box", DRAW_SMOOTH), S_OK);
  expectHost("after DrawTextBox");
  EndFrame();
}

// Applies each recorded block over the host's state and reads the device back, which shows the end
// result whatever order the calls were recorded in. The order itself is checked by
// BlocksAreRecordedCallByCallInOrder.
TEST_F(TextDeviceState, RecordedBlocksHoldTheTextAndPanelStates) {
  TextFont font("Arial", 10, FONT_BOLD);
  TextFont depthTested("Arial", 10, FONT_BOLD | FONT_DEPTH_TEST);
  // The atlas comes first because the text block binds font.texture, which has to exist when the
  // block is recorded.
  ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
  ASSERT_EQ(font.CreateDeviceResources(), S_OK);
  ASSERT_EQ(depthTested.BuildGlyphAtlas(device), S_OK);
  ASSERT_EQ(depthTested.CreateDeviceResources(), S_OK);

  // D3DRS_EDGEANTIALIAS is not read back (this Wine always reads it as 0);
  // the call log of BlocksAreRecordedCallByCallInOrder shows it recorded.
  const RenderValue textRender[] = {
      {D3DRS_ZENABLE, D3DZB_FALSE},         {D3DRS_ALPHABLENDENABLE, TRUE},
      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},  {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {D3DRS_ALPHATESTENABLE, TRUE},        {D3DRS_ALPHAREF, 8},
      {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_CULLMODE, D3DCULL_CCW},        {D3DRS_STENCILENABLE, FALSE},
      {D3DRS_CLIPPING, TRUE},
      {D3DRS_CLIPPLANEENABLE, 0},           {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
      {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE}, {D3DRS_FOGENABLE, FALSE},
      {D3DRS_LIGHTING, FALSE},              {D3DRS_ZWRITEENABLE, FALSE},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},      {D3DRS_AMBIENT, 0xFF102030},  // the host's
      {D3DRS_COLORWRITEENABLE, 0xF},        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
  };
  // Covers both stages: stage 1 has to be disabled, or the MODULATE the host left there would be
  // blended into the text.
  const StageValue textStage[] = {
      {0, D3DTSS_COLOROP, D3DTOP_MODULATE},  {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
      {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},  {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
      {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},  {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
      {0, D3DTSS_MINFILTER, D3DTEXF_POINT},  {0, D3DTSS_MAGFILTER, D3DTEXF_POINT},
      {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},   {0, D3DTSS_TEXCOORDINDEX, 0},
      {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
      {1, D3DTSS_COLOROP, D3DTOP_DISABLE},   {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
      {0, D3DTSS_RESULTARG, D3DTA_CURRENT},  {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
      {0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
  };
  {
    SCOPED_TRACE("text block");
    // Starting from the host's values means a state missing from the block keeps the host's value
    // and fails below, instead of passing on a device default.
    SetHostState();
    device->ApplyStateBlock(font.textStateBlock);
    for (const RenderValue& r : textRender) EXPECT_EQ(RenderState(r.state), r.value) << r.state;
    for (const StageValue& s : textStage) EXPECT_EQ(StageState(s.stage, s.state), s.value) << s.state;
    IDirect3DBaseTexture8* texture = nullptr;
    device->GetTexture(0, &texture);
    // Applying the block has to replace hostTexture, bound a moment ago, with the font's atlas.
    EXPECT_EQ(texture, font.texture);
    if (texture) texture->Release();
    // SetHostState left a 320 x 240 viewport at (8, 16), so a whole-target viewport can only have
    // come from the block.
    EXPECT_TRUE(ViewportIsWholeTarget());
  }
  {
    SCOPED_TRACE("text block of a depth-tested font");
    SetHostState();
    // The host table has ZENABLE at TRUE, which is also the value expected here. Turning it off
    // first means only the block can turn it on.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->ApplyStateBlock(depthTested.textStateBlock);
    EXPECT_EQ(RenderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
  }
  {
    SCOPED_TRACE("panel block");
    SetHostState();
    device->ApplyStateBlock(font.panelStateBlock);
    // Where the recording sets a state twice, the last value counts. The panel block first records
    // the blend pair SRCALPHA and INVSRCALPHA, then SRCCOLOR and DESTCOLOR, and the later pair is
    // what is read back.
    const RenderValue panelRender[] = {
        {D3DRS_ALPHABLENDENABLE, TRUE},   {D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR},
        {D3DRS_DESTBLEND, D3DBLEND_DESTCOLOR}, {D3DRS_ALPHATESTENABLE, TRUE},
        {D3DRS_ALPHAREF, 8},              {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_FOGENABLE, FALSE},         {D3DRS_LIGHTING, TRUE},
        {D3DRS_CULLMODE, D3DCULL_NONE},   {D3DRS_ZENABLE, D3DZB_FALSE},
        {D3DRS_ZWRITEENABLE, FALSE},      {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_STENCILENABLE, FALSE},     {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_VERTEXBLEND, D3DVBF_DISABLE}, {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
        {D3DRS_COLORWRITEENABLE, 0xF},    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    };
    // Both operations select argument 1 and that argument is the diffuse colour, so the host
    // texture still bound at stage 0 has no effect on a panel.
    const StageValue panelStage[] = {
        {0, D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {0, D3DTSS_COLORARG1, D3DTA_DIFFUSE},
        {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
        {0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE}, {0, D3DTSS_MINFILTER, D3DTEXF_POINT},
        {0, D3DTSS_MAGFILTER, D3DTEXF_POINT}, {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
        {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
        {1, D3DTSS_COLOROP, D3DTOP_DISABLE},  {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
        {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT},  // the host's: unused by SELECTARG1
    };
    for (const RenderValue& r : panelRender) EXPECT_EQ(RenderState(r.state), r.value) << r.state;
    for (const StageValue& s : panelStage) EXPECT_EQ(StageState(s.stage, s.state), s.value) << s.state;
    IDirect3DBaseTexture8* texture = nullptr;
    device->GetTexture(0, &texture);
    // The block must leave the binding alone, so the host's texture is still there after it is
    // applied.
    EXPECT_EQ(texture, hostTexture) << "panels bind no texture";
    if (texture) texture->Release();
    EXPECT_TRUE(ViewportIsWholeTarget());
  }
}

// Every call made while a block is being recorded, in order.
struct RecordedCall {
  char kind;  // 'T' texture, 'R' render state, 'S' stage state, 'B' begin, 'E' end
  // Filled from the left by kind: 'R' holds state and value, 'S' holds stage, state and value, 'T'
  // holds stage and texture. Fields a kind does not use are 0, so a comparison of all three works
  // for each kind.
  DWORD a, b, c;
  bool operator==(const RecordedCall&) const = default;
};
// Global because the logging functions below are called through the device's method table and get
// no context argument. The test clears it before recording.
std::vector<RecordedCall> recorded;
// Each logger finds the real method through its pointer. They point at locals of the test, so they
// are usable only while those redirects are in scope.
TextSlotRedirect* renderRedirect = nullptr;
TextSlotRedirect* stageRedirect = nullptr;
TextSlotRedirect* textureRedirect = nullptr;
TextSlotRedirect* beginRedirect = nullptr;
TextSlotRedirect* endRedirect = nullptr;

// Has the shape of a COM method written as a free function: the object pointer comes first and the
// calling convention is spelled out. Either one wrong would corrupt the arguments or the stack.
HRESULT STDMETHODCALLTYPE LogRender(IDirect3DDevice8* d, D3DRENDERSTATETYPE s, DWORD v) {
  recorded.push_back({'R', DWORD(s), v, 0});
  // Goes through the saved original. Calling d->SetRenderState here would land in this function
  // again and never end.
  return renderRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*,
                                                               D3DRENDERSTATETYPE, DWORD)>()(d, s, v);
}
HRESULT STDMETHODCALLTYPE LogStage(IDirect3DDevice8* d, DWORD st, D3DTEXTURESTAGESTATETYPE s,
                                   DWORD v) {
  recorded.push_back({'S', st, DWORD(s), v});
  return stageRedirect->original<HRESULT(STDMETHODCALLTYPE*)(
      IDirect3DDevice8*, DWORD, D3DTEXTURESTAGESTATETYPE, DWORD)>()(d, st, s, v);
}
HRESULT STDMETHODCALLTYPE LogTexture(IDirect3DDevice8* d, DWORD st, IDirect3DBaseTexture8* t) {
  // Keeps the low 32 bits of the pointer. The expected list casts font.texture the same way, so
  // the two stay comparable whatever the pointer size.
  recorded.push_back({'T', st, DWORD(reinterpret_cast<uintptr_t>(t)), 0});
  return textureRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD,
                                                                IDirect3DBaseTexture8*)>()(d, st, t);
}
HRESULT STDMETHODCALLTYPE LogBegin(IDirect3DDevice8* d) {
  // Logged before the call is passed on, so the marker precedes every setter of its recording.
  recorded.push_back({'B', 0, 0, 0});
  return beginRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*)>()(d);
}
HRESULT STDMETHODCALLTYPE LogEnd(IDirect3DDevice8* d, DWORD* token) {
  // The token is not logged, as its value is the device's choice and could not be written in the
  // expected list.
  recorded.push_back({'E', 0, 0, 0});
  return endRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD*)>()(d, token);
}

TEST_F(TextDeviceState, BlocksAreRecordedCallByCallInOrder) {
  TextFont font("Arial", 10, FONT_BOLD);
  ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
  recorded.clear();
  {
    TextSlotRedirect r(device, kSetRenderStateSlot, reinterpret_cast<void*>(LogRender));
    TextSlotRedirect s(device, kSetTextureStageStateSlot, reinterpret_cast<void*>(LogStage));
    TextSlotRedirect t(device, kSetTextureSlot, reinterpret_cast<void*>(LogTexture));
    TextSlotRedirect b(device, kBeginStateBlockSlot, reinterpret_cast<void*>(LogBegin));
    TextSlotRedirect e(device, kEndStateBlockSlot, reinterpret_cast<void*>(LogEnd));
    renderRedirect = &r, stageRedirect = &s, textureRedirect = &t, beginRedirect = &b,
    endRedirect = &e;
    ASSERT_EQ(font.CreateDeviceResources(), S_OK);
  }
  auto R = [](DWORD s, DWORD v) { return RecordedCall{'R', s, v, 0}; };
  auto S = [](DWORD st, DWORD s, DWORD v) { return RecordedCall{'S', st, s, v}; };
  const std::vector<RecordedCall> expected = {
      {'B', 0, 0, 0},
      {'T', 0, DWORD(reinterpret_cast<uintptr_t>(font.texture)), 0},
      R(7, 0), R(27, 1), R(19, 5), R(20, 6), R(15, 1), R(24, 8), R(25, 7), R(8, 3), R(22, 3),
      R(52, 0), R(136, 1), R(40, 0), R(152, 0), R(151, 0), R(167, 0), R(28, 0), R(137, 0),
      S(0, 1, 4), S(0, 2, 2), S(0, 3, 0), S(0, 4, 4), S(0, 5, 2), S(0, 6, 0), S(0, 17, 1),
      S(0, 16, 1), S(0, 18, 0), S(0, 11, 0), S(0, 24, 0), S(1, 1, 1), S(1, 4, 1),
      // Then what the text needs whatever the host left:
      R(14, 0), R(23, 4), R(168, 0xF), R(171, 1), S(0, 28, 1), S(0, 13, 1), S(0, 14, 1),
      {'E', 0, 0, 0},
      {'B', 0, 0, 0},
      S(0, 1, 4), S(0, 2, 2), S(0, 3, 0), S(0, 4, 4), S(0, 5, 0), S(0, 17, 1), S(0, 16, 1),
      S(0, 18, 0), S(1, 1, 1), S(1, 4, 1),
      R(27, 1), R(19, 5), R(20, 6), R(15, 1), R(24, 8), R(25, 7), R(28, 0), R(137, 1), R(19, 3),
      R(20, 9),
      // Then what the panels need whatever the host left:
      S(0, 1, 2), S(0, 2, 0), S(0, 4, 2), S(0, 24, 0), R(22, 1), R(7, 0), R(14, 0), R(8, 3),
      R(52, 0), R(152, 0), R(151, 0), R(167, 0), R(168, 0xF), R(171, 1),
      {'E', 0, 0, 0},
  };
  ASSERT_GT(recorded.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i);
    EXPECT_EQ(recorded[i].kind, expected[i].kind);
    EXPECT_EQ(recorded[i].a, expected[i].a);
    EXPECT_EQ(recorded[i].b, expected[i].b);
    EXPECT_EQ(recorded[i].c, expected[i].c);
  }
  // Then the overlay frame's block, for a device that will not tell its
  // states: both blocks' states, and no texture, so that a capture into it
  // holds no reference to one of the host's.
  const std::vector<RecordedCall> frameBlock(recorded.begin() + expected.size(), recorded.end());
  EXPECT_EQ(frameBlock.front().kind, 'B');
  EXPECT_EQ(frameBlock.back().kind, 'E');
  size_t renderStates = 0, stageStates = 0;
  for (const RecordedCall& call : frameBlock) {
    EXPECT_NE(call.kind, 'T') << "a texture in the frame's block";
    renderStates += call.kind == 'R';
    stageStates += call.kind == 'S';
  }
  EXPECT_GE(renderStates, 40u);
  EXPECT_GE(stageStates, 28u);
}

// Tokens in the order they were deleted, so a test can check both the order and that none is
// deleted twice.
std::vector<DWORD> deletedBlocks;
TextSlotRedirect* deleteRedirect = nullptr;
HRESULT STDMETHODCALLTYPE LogDelete(IDirect3DDevice8* d, DWORD token) {
  deletedBlocks.push_back(token);
  return deleteRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD)>()(d, token);
}

// The references the render target holds: the recorded blocks' viewport is
// read from it, and nothing may keep it, or the device cannot be reset.
ULONG RenderTargetReferences(IDirect3DDevice8* device) {
  IDirect3DSurface8* target = nullptr;
  // A failure reports 0, which a successful read cannot return, as it counts at least the
  // reference just obtained.
  if (FAILED(device->GetRenderTarget(&target)) || !target) return 0;
  // COM tells the count only as the result of Release, so one reference is added to be taken off
  // again. From a count of 1, GetRenderTarget makes 2, AddRef 3, and Release returns 2. The answer
  // thus includes this function's own reference, which cancels out when two readings are compared.
  target->AddRef();
  const ULONG references = target->Release();
  target->Release();
  return references;
}

TEST_F(TextDeviceState, ResourcesSurviveAResetAndReleaseOnce) {
  TextFont font("Arial", 20, FONT_BOLD);
  ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
  const ULONG targetReferences = RenderTargetReferences(device);
  ASSERT_EQ(font.CreateDeviceResources(), S_OK);
  EXPECT_EQ(RenderTargetReferences(device), targetReferences) << "a reference kept";
  ASSERT_EQ(font.ReleaseDeviceResources(), S_OK);
  D3DPRESENT_PARAMETERS pp = PresentParameters();
  ASSERT_EQ(device->Reset(&pp), D3D_OK) << "a default-pool resource outlived the release";
  ASSERT_EQ(font.CreateDeviceResources(), S_OK);

  BeginFrame();
  EXPECT_EQ(font.DrawScreenText(100, 100, 0xFFFFFFFF, "HHHH", 0, 0), S_OK);
  EndFrame();
  const BackBufferImage image = ReadBackBuffer();
  int lit = 0;
  for (int y = 95; y < 140; ++y) {
    for (int x = 95; x < 180; ++x) lit += (image.At(x, y) & 0xFF) > 0x80;
  }
  EXPECT_GT(lit, 40) << "no text after the reset";

  const std::vector<DWORD> tokens = {font.savedStateBlock, font.textStateBlock,
                                     font.panelStateBlock, font.frameStateBlock};
  for (DWORD token : tokens) EXPECT_NE(token, 0u);
  deletedBlocks.clear();
  {
    TextSlotRedirect d(device, kDeleteStateBlockSlot, reinterpret_cast<void*>(LogDelete));
    deleteRedirect = &d;
    EXPECT_EQ(font.ReleaseDeviceResources(), S_OK);
    EXPECT_EQ(font.ReleaseDeviceResources(), S_OK);
  }
  EXPECT_EQ(deletedBlocks, tokens);
  EXPECT_EQ(font.vertexBuffer, nullptr);
  EXPECT_EQ(font.savedStateBlock, 0u);
  EXPECT_EQ(font.textStateBlock, 0u);
  EXPECT_EQ(font.panelStateBlock, 0u);
  EXPECT_EQ(font.frameStateBlock, 0u);
}

HRESULT STDMETHODCALLTYPE RefuseVertexBuffer(IDirect3DDevice8*, UINT, DWORD, DWORD, D3DPOOL,
                                             IDirect3DVertexBuffer8** out) {
  *out = nullptr;
  // Clears the output and reports a failure, as a device short of video memory does; the real
  // method is never reached.
  return D3DERR_OUTOFVIDEOMEMORY;
}

// Makes the resources twice, the second time with the vertex buffer refused. The failed attempt
// must not leave the first attempt's blocks in the font, where a later draw could use them without
// a buffer.
TEST_F(TextDeviceState, RefusedVertexBufferLeavesNoResourcesAndNoDrawing) {
  TextFont font("Arial", 10, FONT_BOLD);
  ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
  ASSERT_EQ(font.CreateDeviceResources(), S_OK);
  HRESULT hr;
  {
    // The refusal ends with this scope, so the draws below fail because the font has no resources
    // and not because the device still refuses.
    TextSlotRedirect c(device, kCreateVertexBufferSlot, reinterpret_cast<void*>(RefuseVertexBuffer));
    hr = font.CreateDeviceResources();
  }
  EXPECT_EQ(hr, D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(font.vertexBuffer, nullptr);
  EXPECT_EQ(font.savedStateBlock, 0u);
  EXPECT_EQ(font.textStateBlock, 0u);
  EXPECT_EQ(font.panelStateBlock, 0u);
  // Each operation has to notice the missing resources by itself and report E_FAIL.
  EXPECT_EQ(font.DrawScreenText(0, 0, 0xFFFFFFFF, "a", 0, 0), E_FAIL);
  EXPECT_EQ(font.DrawWorldText("a", 0, 1, 1, 1, 1), E_FAIL);
  EXPECT_EQ(font.DrawRect(0, 0, 1, 1, 0, 0xFFFFFFFF), E_FAIL);
  EXPECT_EQ(font.DrawTextBox(0, 0, 0, 0, 0, "a", 0), E_FAIL);
}

// Saving and putting back the host's state, refused by the device.
TextSlotRedirect* refusalRedirect = nullptr;

HRESULT STDMETHODCALLTYPE RefuseCapture(IDirect3DDevice8*, DWORD) { return D3DERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE RefuseApply(IDirect3DDevice8*, DWORD) { return D3DERR_INVALIDCALL; }
// The apply goes through, then reports a failure.
HRESULT STDMETHODCALLTYPE ApplyThenRefuse(IDirect3DDevice8* d, DWORD token) {
  refusalRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, DWORD)>()(d, token);
  return D3DERR_INVALIDCALL;
}
HRESULT STDMETHODCALLTYPE RefuseBegin(IDirect3DDevice8*) { return D3DERR_INVALIDCALL; }
// As a pure device answers: it keeps no copy of its render states to tell.
HRESULT STDMETHODCALLTYPE RefuseGetRenderState(IDirect3DDevice8*, D3DRENDERSTATETYPE, DWORD*) {
  return D3DERR_INVALIDCALL;
}
HRESULT STDMETHODCALLTYPE RefuseGetTextureStageState(IDirect3DDevice8*, DWORD,
                                                     D3DTEXTURESTAGESTATETYPE, DWORD*) {
  return D3DERR_INVALIDCALL;
}
HRESULT STDMETHODCALLTYPE RefuseGetTexture(IDirect3DDevice8*, DWORD, IDirect3DBaseTexture8**) {
  return D3DERR_INVALIDCALL;
}
HRESULT STDMETHODCALLTYPE RefuseGetIndices(IDirect3DDevice8*, IDirect3DIndexBuffer8**, UINT*) {
  return D3DERR_INVALIDCALL;
}
HRESULT STDMETHODCALLTYPE RefuseIndexBuffer(IDirect3DDevice8*, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                            IDirect3DIndexBuffer8** out) {
  *out = nullptr;
  return D3DERR_OUTOFVIDEOMEMORY;
}
HRESULT STDMETHODCALLTYPE RefuseCreate(IDirect3DDevice8*, D3DSTATEBLOCKTYPE, DWORD* token) {
  *token = 0;
  return E_OUTOFMEMORY;
}
// Recording ends, but no block comes of it (as when the device runs out of handles).
HRESULT STDMETHODCALLTYPE RefuseEnd(IDirect3DDevice8* d, DWORD* token) {
  DWORD made = 0;
  const HRESULT hr = refusalRedirect->original<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*,
                                                                               DWORD*)>()(d, &made);
  if (SUCCEEDED(hr) && made) d->DeleteStateBlock(made);
  *token = 0;
  return E_OUTOFMEMORY;
}
// Where the host's state cannot be saved, nothing is drawn and the host finds
// everything as it left it: never the values a block was recorded with, nor
// what was saved at some earlier call. The overlay frame reads the host's
// values instead of capturing them, and puts back what it set one by one:
// it draws without captures or applies, and captures where the device will
// not tell the values. Where only the frame's own block cannot be recorded,
// the frame saves the whole state instead and draws.
TEST_F(TextDeviceState, ARefusedSaveDrawsNothingAndLeavesTheHostAsItWas) {
  constexpr int kCaptureStateBlockSlot = 55;
  constexpr int kApplyStateBlockSlot = 54;
  constexpr int kCreateStateBlockSlot = 57;
  constexpr int kGetRenderStateSlot = 51;
  constexpr int kGetTextureSlot = 60;
  constexpr int kGetTextureStageStateSlot = 62;
  constexpr int kCreateIndexBufferSlot = 24;
  constexpr int kGetIndicesSlot = 86;
  struct Refusal {
    const char* label;
    int slot;
    void* refusal;
    bool draws;       // an operation alone can still save the host's state: it draws
    bool frameDraws;  // as can the overlay frame
    bool atCreation;  // refused from before the resources are made, not only while drawing
    int alsoSlot = 0;  // a second call refused with it
    void* alsoRefusal = nullptr;
    bool blocksLoseBaseVertex = false;  // applied blocks keep the base vertex the device had
  };
  void* const refuseGet = reinterpret_cast<void*>(RefuseGetRenderState);
  const Refusal refusals[] = {
      {"every capture refused", kCaptureStateBlockSlot, reinterpret_cast<void*>(RefuseCapture),
       false, true, false},
      {"every apply refused", kApplyStateBlockSlot, reinterpret_cast<void*>(RefuseApply), false,
       true, false},
      {"every apply done, then refused", kApplyStateBlockSlot,
       reinterpret_cast<void*>(ApplyThenRefuse), false, true, false},
      {"no block of the whole state when the resources are made", kCreateStateBlockSlot,
       reinterpret_cast<void*>(RefuseCreate), false, false, true},
      {"recording refused at its start", kBeginStateBlockSlot,
       reinterpret_cast<void*>(RefuseBegin), true, true, false},
      {"recording refused at its end", kEndStateBlockSlot, reinterpret_cast<void*>(RefuseEnd),
       true, true, false},
      {"render states not told, as by a pure device", kGetRenderStateSlot, refuseGet, true, true,
       false},
      {"render states not told, and every capture refused", kGetRenderStateSlot, refuseGet, false,
       false, false, kCaptureStateBlockSlot, reinterpret_cast<void*>(RefuseCapture)},
      // The host's base vertex is put back by the frame itself, not left to
      // the captured block.
      {"render states not told, and blocks that keep no base vertex (the d3d8to9 wrapper's)",
       kGetRenderStateSlot, refuseGet, true, true, false, 0, nullptr, true},
      {"texture stage states not told", kGetTextureStageStateSlot,
       reinterpret_cast<void*>(RefuseGetTextureStageState), true, true, false},
      // Told the states but not the texture: the frame finds out only when
      // it would set its atlas, after its panels. It draws no text, and puts
      // back what it set.
      {"the texture not told", kGetTextureSlot, reinterpret_cast<void*>(RefuseGetTexture), true,
       true, false},
      // The frame then captures the host's values, indices among them.
      {"the indices not told", kGetIndicesSlot, reinterpret_cast<void*>(RefuseGetIndices), true,
       true, false},
      // Without its quad indices there is no frame: each operation draws on its own.
      {"no index buffer when the resources are made", kCreateIndexBufferSlot,
       reinterpret_cast<void*>(RefuseIndexBuffer), true, true, true},
  };
  static const char kText[] = "Ab\x01\x00\xFF\x00\xFF" "cd\nef";
  struct Drawing {
    const char* label;
    HRESULT (*draw)(TextFont& font);
  };
  const Drawing drawings[] = {
      {"DrawScreenText alone",
       [](TextFont& f) {
         return f.DrawScreenText(10, 10, 0xFFFFFFFF, kText, 0, DRAW_SMOOTH, sizeof kText);
       }},
      {"DrawWorldText alone",
       [](TextFont& f) {
         return f.DrawWorldText(kText, DRAW_CENTRED | DRAW_NO_CULL, 1, 1, 1, 1, sizeof kText);
       }},
      {"DrawRect alone", [](TextFont& f) { return f.DrawRect(100, 100, 50, 20, 4, 0xFF808080); }},
      {"DrawTextBox alone",
       [](TextFont& f) {
         return f.DrawTextBox(300, 300, 4, 0xFF808080, 0xFFFFFFFF, kText, 0, sizeof kText);
       }},
      // As the overlay draws: every operation, in one frame when one opens.
      {"the overlay frame",
       [](TextFont& f) {
         const bool framed = OpenTextFrame(f);
         f.DrawRect(100, 100, 50, 20, 4, 0xFF808080);
         f.DrawScreenText(10, 10, 0xFFFFFFFF, kText, 0, DRAW_SMOOTH, sizeof kText);
         f.DrawWorldText(kText, DRAW_CENTRED | DRAW_NO_CULL, 1, 1, 1, 1, sizeof kText);
         f.DrawTextBox(300, 300, 4, 0xFF808080, 0xFFFFFFFF, kText, 0, sizeof kText);
         if (framed) CloseTextFrame();
         return S_OK;
       }},
  };
  for (const Refusal& r : refusals) {
    for (const Drawing& d : drawings) {
      SCOPED_TRACE(std::string(r.label) + ", " + d.label);
      TextFont font("Arial", 10, FONT_BOLD);
      ASSERT_EQ(font.BuildGlyphAtlas(device), S_OK);
      std::optional<TextSlotRedirect> refuse;
      if (r.atCreation) refuse.emplace(device, r.slot, r.refusal);
      font.CreateDeviceResources();
      // The host's state now is not the one it had when the resources were made.
      SetHostState();
      const DeviceStateSnapshot host = TakeDeviceState(device);
      int refusedDraws = 0;
      HRESULT hr;
      BeginFrame();
      {
        if (!refuse) refuse.emplace(device, r.slot, r.refusal);
        std::optional<TextSlotRedirect> alsoRefuse;
        if (r.alsoSlot) alsoRefuse.emplace(device, r.alsoSlot, r.alsoRefusal);
        std::optional<BlocksWithoutBaseVertex> wrapper;
        if (r.blocksLoseBaseVertex) wrapper.emplace(device);
        refusalRedirect = &*refuse;
        DrawCounter counter(device);
        hr = d.draw(font);
        refusedDraws = counter.Draws();
        refuse.reset();
      }
      EndFrame();
      EXPECT_EQ(FirstDifference(host, TakeDeviceState(device)), "");
      const bool frame = d.draw == drawings[std::size(drawings) - 1].draw;
      if (frame ? r.frameDraws : r.draws) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_GT(refusedDraws, 0);
      } else {
        EXPECT_EQ(refusedDraws, 0) << "drawn without the host's state saved";
        if (!frame) {
          EXPECT_TRUE(FAILED(hr)) << "an operation that drew nothing says so";
        }
      }
      font.ReleaseDeviceResources();
      font.ReleaseTexture();
    }
  }
}
}  // namespace
