// The overlay over whatever state the host leaves on its device: panels, screen
// text and a wounded player's name tag drawn over each hostile host state,
// alone and all together, look exactly as they do over a clean device, and
// the host finds its whole state as it left it, the states it never set
// included; drawn operation by operation and in one overlay frame alike.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "device_state_snapshot.h"
#include "overlay/name_tags.h"
#include "text_device_test.h"
#include "text/text_font.h"
#include "text/text_frame.h"

namespace {

DWORD FloatBits(float f) {
  DWORD bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Host settings that are more than a render or stage state.
enum HostExtra : unsigned {
  kNearDepth = 1 << 0,         // the depth buffer cleared to the near plane
  kNoTexture0 = 1 << 1,        // stage 0 empty
  kRedTexture0 = 1 << 2,       // stage 0 holding a red texture
  kRedTexture1 = 1 << 3,       // stage 1 holding a red texture
  kColouredLight = 1 << 4,     // light 0 on, magenta, shining at the text
  kClipPlane = 1 << 5,         // user clip plane 0 set to clip everything
  kSmallViewport = 1 << 6,     // a small viewport near the top left corner
  kOtherVertexShader = 1 << 7,  // a vertex format of the host's own
  kRedPixelShader = 1 << 8,    // a pixel shader that paints red
  kTextureTransform = 1 << 9,  // stage 0's coordinates halved and moved
  kHostStream = 1 << 10,       // stream 0 holding a vertex buffer of the host's
};

struct HostCase {
  const char* label;
  std::vector<RenderValue> render;
  std::vector<StageValue> stage;
  unsigned extras = 0;
};

// Applied in this order when all come together, so that the depth buffer is
// cleared before the viewport shrinks, and the later of two values wins:
// clockwise culling, the red texture.
const HostCase kHostCases[] = {
    // First, so that the first overlay frame finds it: that frame draws
    // everything from memory, which leaves no stream set, and the host's
    // stream goes back.
    {"a vertex buffer of the host's in stream 0", {}, {}, kHostStream},
    {"culling counter-clockwise", {{D3DRS_CULLMODE, D3DCULL_CCW}}, {}},
    {"culling clockwise", {{D3DRS_CULLMODE, D3DCULL_CW}}, {}},
    {"depth test over a near depth buffer",
     {{D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_ZWRITEENABLE, TRUE}, {D3DRS_ZFUNC, D3DCMP_LESS}},
     {},
     kNearDepth},
    {"wireframe", {{D3DRS_FILLMODE, D3DFILL_WIREFRAME}}, {}},
    {"stencil test that fails", {{D3DRS_STENCILENABLE, TRUE}, {D3DRS_STENCILFUNC, D3DCMP_NEVER}},
     {}},
    {"user clip plane", {{D3DRS_CLIPPLANEENABLE, 1}}, {}, kClipPlane},
    {"fog",
     {{D3DRS_FOGENABLE, TRUE},
      {D3DRS_FOGCOLOR, 0xFFFF0000},
      {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR},
      {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR},
      {D3DRS_FOGSTART, FloatBits(0.0f)},
      {D3DRS_FOGEND, FloatBits(0.1f)}},
     {}},
    {"stage 0 empty", {}, {}, kNoTexture0},
    {"stage 0 holding a red texture", {}, {}, kRedTexture0},
    {"stage 1 enabled",
     {},
     {{1, D3DTSS_COLOROP, D3DTOP_MODULATE},
      {1, D3DTSS_COLORARG1, D3DTA_TEXTURE},
      {1, D3DTSS_COLORARG2, D3DTA_CURRENT},
      {1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
      {1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}},
     kRedTexture1},
    {"black ambient light", {{D3DRS_AMBIENT, 0xFF000000}}, {}},
    {"a coloured light", {{D3DRS_AMBIENT, 0xFF000000}}, {}, kColouredLight},
    {"alpha test with a high reference",
     {{D3DRS_ALPHATESTENABLE, TRUE},
      {D3DRS_ALPHAREF, 0xF0},
      {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}},
     {}},
    {"small viewport", {}, {}, kSmallViewport},
    {"vertex shader of another format", {}, {}, kOtherVertexShader},
    // Beyond those: states the recorded blocks now set, and states checked to
    // make no difference.
    {"colour writes to alpha only", {{D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_ALPHA}}, {}},
    {"reverse-subtract blending", {{D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT}}, {}},
    // Smooth text filters across the atlas's edges, where some of the tag's glyphs sit.
    {"red texture borders",
     {},
     {{0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER},
      {0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER},
      {0, D3DTSS_BORDERCOLOR, 0xFFFF0000}}},
    {"stage 0 writing to the temporary register", {}, {{0, D3DTSS_RESULTARG, D3DTA_TEMP}}},
    {"a pixel shader painting red", {}, {}, kRedPixelShader},
    {"flat shading", {{D3DRS_SHADEMODE, D3DSHADE_FLAT}}, {}},
    {"specular highlights of a coloured light", {{D3DRS_SPECULARENABLE, TRUE}}, {}, kColouredLight},
    {"material taken from vertex colours",
     {{D3DRS_COLORVERTEX, TRUE},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1}},
     {}},
    // What stage 0 does with a texture, which the frame leaves as it is for
    // panels: their stage 0 selects the vertices' colour.
    {"stage 0 filtering, transforming and modulating a red texture by the factor",
     {{D3DRS_TEXTUREFACTOR, 0xFF00FF00}},
     {{0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},
      {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
      {0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR},
      {0, D3DTSS_COLORARG2, D3DTA_TFACTOR},
      {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2}},
     kRedTexture0 | kTextureTransform},
};

constexpr D3DCOLOR kBackground = 0xFF406080;
constexpr D3DCOLOR kRectColour = 0xFFC08040;
constexpr D3DCOLOR kBoxColour = 0xC8018001;
constexpr D3DCOLOR kBoxTextColour = 0xC8FFFFFF;
constexpr D3DCOLOR kChatColour = 0xC8FFFF00;
constexpr D3DCOLOR kRed = 0xFFFF0000;
constexpr float kWoundedHealth = 25.0f;  // three bars in the low-health red
const D3DVIEWPORT8 kHostViewport = {16, 16, 128, 96, 0.2f, 0.4f};
constexpr DWORD kHostVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
constexpr DWORD kCleanVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL;
constexpr UINT kHostStreamBytes = 256;
constexpr UINT kHostStreamStride = 32;

// The tokens of ps.1.1 "def c0, 1, 0, 0, 1; mov r0, c0".
const DWORD kRedPixelShaderCode[] = {
    0xFFFF0101, 0x00000051, 0xA00F0000, 0x3F800000, 0, 0, 0x3F800000,
    0x00000001, 0x800F0000, 0xA0E40000, 0x0000FFFF,
};

struct Area {
  const char* label;
  int left, top, right, bottom;  // right, bottom exclusive
};
const Area kAreas[] = {
    {"rectangle", 40, 35, 260, 110},
    {"text box", 300, 170, 500, 230},
    {"screen text", 95, 295, 420, 330},
    {"name tag", 470, 360, 730, 480},
};

int Channel(uint32_t colour, int shift) { return int((colour >> shift) & 0xFF); }

class HostileHostState : public FontDeviceTest {
 protected:
  void SetUp() override {
    FontDeviceTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &red), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(red->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *static_cast<uint32_t*>(locked.pBits) = kRed;
    red->UnlockRect(0);
    ASSERT_EQ(device->CreatePixelShader(kRedPixelShaderCode, &redShader), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(kHostStreamBytes, 0, 0, D3DPOOL_MANAGED, &hostStream),
              D3D_OK);
    // A host at the end of its scene has drawn, so it has a vertex format. (A
    // device that never had one is left with the overlay's: Wine's state
    // blocks skip "none" when they put a vertex shader back.)
    device->SetVertexShader(kCleanVertexFormat);
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &cleanState), D3D_OK);

    // A wounded player's tag as the name-tag pass builds it: the name, then a
    // bracketed red bar whose green and blue lie strictly between 0 and 1,
    // where a light the host left on would show.
    char tag[NameTagTextSize];
    nameTag.assign(tag, BuildNameTagText(tag, "Alice", kWoundedHealth));
  }
  void TearDown() override {
    if (device) {
      device->ApplyStateBlock(cleanState);
      device->DeleteStateBlock(cleanState);
      device->DeletePixelShader(redShader);
    }
    if (red) red->Release();
    if (hostStream) hostStream->Release();
    FontDeviceTest::TearDown();
  }

  void Apply(const HostCase& c) {
    if (c.extras & kNearDepth) device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
    for (const RenderValue& r : c.render) device->SetRenderState(r.state, r.value);
    for (const StageValue& s : c.stage) device->SetTextureStageState(s.stage, s.state, s.value);
    if (c.extras & kNoTexture0) device->SetTexture(0, nullptr);
    if (c.extras & kRedTexture0) device->SetTexture(0, red);
    if (c.extras & kRedTexture1) device->SetTexture(1, red);
    if (c.extras & kColouredLight) {
      const D3DLIGHT8 light = ColouredLight();
      device->SetLight(0, &light);
      device->LightEnable(0, TRUE);
    }
    if (c.extras & kClipPlane) {
      const float plane[4] = {0.0f, 0.0f, 0.0f, -1.0f};
      device->SetClipPlane(0, plane);
    }
    if (c.extras & kSmallViewport) device->SetViewport(&kHostViewport);
    if (c.extras & kOtherVertexShader) device->SetVertexShader(kHostVertexFormat);
    if (c.extras & kRedPixelShader) device->SetPixelShader(redShader);
    if (c.extras & kHostStream) device->SetStreamSource(0, hostStream, kHostStreamStride);
    if (c.extras & kTextureTransform) {
      D3DMATRIX m = {};
      m._11 = m._22 = 0.5f;
      m._33 = m._44 = 1.0f;
      m._31 = m._32 = 0.25f;  // a 2-D transform moves by its third row
      device->SetTransform(D3DTS_TEXTURE0, &m);
    }
  }

  static D3DLIGHT8 ColouredLight() {
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.0f, 1.0f, 1.0f};
    light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Ambient = {0.0f, 0.0f, 0.5f, 1.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};  // onto the text's face
    return light;
  }

  // The references the red texture holds.
  ULONG RedReferences() {
    red->AddRef();
    return red->Release();
  }

  // Runs one drawing step and checks that the host finds everything the
  // overlay may touch as it was before the step.
  template <typename F>
  void Checked(const char* step, F drawing) {
    const DeviceStateSnapshot before = TakeDeviceState(device);
    drawing();
    EXPECT_EQ(FirstDifference(before, TakeDeviceState(device)), "") << "after " << step;
  }

  // The transforms of a name tag as the name-tag pass draws one, two pixels a
  // text unit, its origin at pixel (600, 420) and at depth 0.5: the host's own
  // by the time the tag is drawn.
  void SetTagTransforms() {
    D3DMATRIX world = {};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    D3DMATRIX view = world, projection = world;
    world._41 = 10.0f;
    world._42 = -6.0f;
    projection._11 = 2.0f / 40.0f;
    projection._22 = 2.0f / 30.0f;
    projection._43 = 0.5f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
  }
  void DrawNameTag(TextFont& tagFont) {
    tagFont.DrawWorldText(nameTag.data(), DRAW_CENTRED | DRAW_NO_CULL | DRAW_SMOOTH, 1.0f, 1.0f,
                          1.0f, 0.6f, nameTag.size());
  }

  // The overlay's pieces: the chat box, a centred message in its box, a chat
  // line and a name tag; each operation with its own bracket and checked on
  // its own, or all in one overlay frame checked as a whole.
  void DrawOverlay(bool inOneFrame) {
    auto pieces = [&](auto step) {
      step("DrawRect", [&] { font.DrawRect(150, 40, 200, 60, 5, kRectColour); });
      step("DrawTextBox", [&] {
        font.DrawTextBox(400, 200, 5, kBoxColour, kBoxTextColour, "Centred message", 0);
      });
      step("DrawScreenText",
           [&] { font.DrawScreenText(100, 300, kChatColour, "Chat line: hello", 0, 0); });
      step("DrawWorldText", [&] { DrawNameTag(font); });
    };
    if (!inOneFrame) {
      pieces([&](const char* step, auto drawing) { Checked(step, drawing); });
      return;
    }
    // The frame reads the host's texture with a reference of its own: one
    // kept would leak a reference every frame.
    const ULONG references = RedReferences();
    Checked("the overlay frame", [&] {
      ASSERT_TRUE(OpenTextFrame(font));
      pieces([](const char*, auto drawing) { drawing(); });
      CloseTextFrame();
    });
    EXPECT_EQ(RedReferences(), references) << "the red texture's references";
  }

  // A frame with the overlay drawn over the state that `cases` leave; checks
  // that the host finds that state again afterwards.
  BackBufferImage DrawOver(const std::vector<const HostCase*>& cases, bool inOneFrame = false) {
    device->ApplyStateBlock(cleanState);
    device->LightEnable(0, FALSE);  // a light made after the clean state was taken
    BeginFrame(kBackground);
    for (const HostCase* c : cases) Apply(*c);
    SetTagTransforms();
    DrawOverlay(inOneFrame);
    EndFrame();
    return ReadBackBuffer();
  }

  IDirect3DTexture8* red = nullptr;
  IDirect3DVertexBuffer8* hostStream = nullptr;
  DWORD redShader = 0;
  DWORD cleanState = 0;
  std::string nameTag;
};

// Where two frames differ, counted by overlay piece; empty when they agree.
std::string Differences(const BackBufferImage& image, const BackBufferImage& clean) {
  std::map<std::string, int> counts;
  for (int y = 0; y < int(image.height); ++y) {
    for (int x = 0; x < int(image.width); ++x) {
      if (ColourNear(image.At(x, y), clean.At(x, y), 2)) continue;
      const char* where = "elsewhere";
      for (const Area& a : kAreas) {
        if (x >= a.left && x < a.right && y >= a.top && y < a.bottom) {
          where = a.label;
          break;
        }
      }
      ++counts[where];
    }
  }
  std::ostringstream out;
  for (const auto& [where, count] : counts) out << where << ": " << count << " pixels; ";
  return out.str();
}

int CountIn(const BackBufferImage& image, const Area& area, bool (*test)(uint32_t)) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) n += test(image.At(x, y));
  return n;
}

bool Yellow(uint32_t c) {
  return Channel(c, 16) > 150 && Channel(c, 8) > 150 && Channel(c, 0) < 100;
}
// The wounded bar's red over the background.
bool Red(uint32_t c) {
  return Channel(c, 16) > 150 && Channel(c, 8) < 110 && Channel(c, 0) < 110;
}
bool White(uint32_t c) {
  return Channel(c, 16) > 160 && Channel(c, 8) > 160 && Channel(c, 0) > 160;
}
bool NotBackground(uint32_t c) { return !ColourNear(c, kBackground & 0xFFFFFF, 2); }

TEST_F(HostileHostState, OverlayLooksTheSameOverEveryHostState) {
  const BackBufferImage clean = DrawOver({});
  {
    SCOPED_TRACE("over a clean device every piece is there");
    const Area& rectangle = kAreas[0];
    const Area& box = kAreas[1];
    const Area& chat = kAreas[2];
    const Area& tag = kAreas[3];
    EXPECT_GT(CountIn(clean, rectangle, NotBackground), 12000) << "rectangle";
    EXPECT_GT(CountIn(clean, box, NotBackground), 2500) << "text box";
    EXPECT_GT(CountIn(clean, box, White), 20) << "text in the box";
    EXPECT_GT(CountIn(clean, chat, Yellow), 20) << "chat line";
    EXPECT_GT(CountIn(clean, tag, White), 20) << "name";
    EXPECT_GT(CountIn(clean, tag, Red), 20) << "health bar";
  }

  std::vector<const HostCase*> all;
  for (const HostCase& c : kHostCases) {
    SCOPED_TRACE(c.label);
    all.push_back(&c);
    EXPECT_EQ(Differences(DrawOver({&c}), clean), "");
    EXPECT_EQ(Differences(DrawOver({&c}, true), clean), "") << "in one overlay frame";
  }
  SCOPED_TRACE("all together");
  EXPECT_EQ(Differences(DrawOver(all), clean), "");
  EXPECT_EQ(Differences(DrawOver(all, true), clean), "") << "in one overlay frame";
}

// A font that asks for the depth test compares as designed (nearer or equal
// passes) whatever comparison the host left, and writes nothing into the
// host's depth buffer.
TEST_F(HostileHostState, DepthTestedWorldTextComparesAsDesignedAndWritesNoDepth) {
  TextFont depthTested("Arial", 10, FONT_BOLD | FONT_DEPTH_TEST);
  ASSERT_EQ(depthTested.BuildGlyphAtlas(device), S_OK);
  ASSERT_EQ(depthTested.CreateDeviceResources(), S_OK);
  SetTagTransforms();
  BeginFrame(kBackground);
  DrawNameTag(font);
  EndFrame();
  const BackBufferImage tagAlone = ReadBackBuffer();
  ASSERT_GT(CountIn(tagAlone, kAreas[3], Red), 20);

  struct DepthCase {
    const char* label;
    float depth;       // what the depth buffer holds under the tag
    DWORD hostCompare;
    bool tagShows;
  };
  const DepthCase cases[] = {
      {"in front of a far depth buffer, the host comparing GREATER", 1.0f, D3DCMP_GREATER, true},
      {"behind a near depth buffer, the host comparing ALWAYS", 0.0f, D3DCMP_ALWAYS, false},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.label);
    device->ApplyStateBlock(cleanState);
    BeginFrame(kBackground);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, c.depth, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, c.hostCompare);
    SetTagTransforms();
    DrawNameTag(depthTested);
    EndFrame();
    const BackBufferImage image = ReadBackBuffer();
    if (!c.tagShows) {
      EXPECT_EQ(CountIn(image, kAreas[3], NotBackground), 0);
      continue;
    }
    EXPECT_EQ(Differences(image, tagAlone), "");

    // A host square at depth 0.75 over the tag: the far depth buffer lets it
    // cover every pixel unless the tag wrote its own depth of 0.5.
    constexpr D3DCOLOR kSquare = 0xFF00FFFF;
    const Area& tag = kAreas[3];
    struct {
      float x, y, z, rhw;
      D3DCOLOR colour;
    } square[4] = {{float(tag.left), float(tag.bottom), 0.75f, 1.0f, kSquare},
                   {float(tag.left), float(tag.top), 0.75f, 1.0f, kSquare},
                   {float(tag.right), float(tag.bottom), 0.75f, 1.0f, kSquare},
                   {float(tag.right), float(tag.top), 0.75f, 1.0f, kSquare}};
    device->BeginScene();
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(square[0]));
    device->EndScene();
    const BackBufferImage covered = ReadBackBuffer();
    EXPECT_EQ(CountIn(covered, tag, [](uint32_t c) { return c != (kSquare & 0xFFFFFF); }), 0)
        << "the tag wrote into the depth buffer";
  }
  depthTested.ReleaseDeviceResources();
  depthTested.ReleaseTexture();
}
}  // namespace
