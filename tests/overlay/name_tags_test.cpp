#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "attach/image_toolkit.h"
#include "guarded_block.h"
#include "link/link_block.h"
#include "overlay/overlay_frame.h"
#include "text/text_frame.h"
#include "overlay_test_support.h"

namespace {
// Sixteen consecutive values from base on, so matrices from bases at least 16 apart share no value
// at any position.
D3DMATRIX Filled(float base) {
  D3DMATRIX m;
  for (int i = 0; i < 16; ++i) (&m._11)[i] = base + static_cast<float>(i);
  return m;
}

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m = {};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Compares bits, not values: 0.0f and -0.0f count as different. That suits matrices which should
// have been copied unchanged.
bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The name is cleared first and at most size - 1 characters are copied, so a record written here
// ends in a NUL even when the name is too long.
void SetRecord(LinkBlock* block, int k, int32_t playerIndex, const char* name = "Ped") {
  TagRecord& r = block->tagRecords[k];
  std::memcpy(&r.playerIndex, &playerIndex, 4);
  std::memset(r.name, 0, sizeof r.name);
  std::strncpy(r.name, name, sizeof r.name - 1);
}

struct Position {
  float x, y, z;
};

// The tag positions the pass drew, taken from the translation row of each tag
// matrix; every tag matrix must be followed by the host's world matrix again.
std::vector<Position> TaggedPositions(const D3DMATRIX& hostWorld) {
  // Calls are read in pairs, tag matrix and then host world. An odd count fails the first check,
  // and the loop bound keeps the unpaired last call from being read past the end.
  std::vector<Position> tagged;
  const auto& calls = recordedSetTransforms;
  EXPECT_EQ(calls.size() % 2, 0u);
  for (size_t i = 0; i + 1 < calls.size(); i += 2) {
    EXPECT_EQ(calls[i].state, D3DTS_WORLD);
    EXPECT_EQ(calls[i + 1].state, D3DTS_WORLD);
    EXPECT_TRUE(SameMatrix(calls[i + 1].matrix, hostWorld)) << "call " << i + 1;
    tagged.push_back({calls[i].matrix._41, calls[i].matrix._42, calls[i].matrix._43});
  }
  return tagged;
}
}  // namespace

class NameTagPass : public OverlayDeviceTest {};

// Row 0 holds the local ped, at the origin, so the distance of another row is simply the length of
// its x and y. The recorder takes the place of the previous SetTransform, and the list it fills
// tells which rows were tagged and in which order.
TEST_F(NameTagPass, OnlyNearPlayersOfRowsOneToThirtyThreeBeforeTheEndMarkAreTagged) {
  GuardedLinkBlock block;
  TestPlayerTable table;
  HostVersion.playerTableAddress = table.Address();
  table.Place(0, 0.0f, 0.0f, 0.0f);
  table.Place(1, 10.0f, 0.0f, 5.0f);
  table.Place(2, 0.0f, 20.0f, 5.0f);
  // 60 * 60 + 80 * 80 = 10000, exactly the square of 100, and the limit itself is outside. With x
  // at 59.9 the sum is 9988.01, which is inside.
  table.Place(4, 60.0f, 80.0f, 0.0f);   // exactly 100 away
  table.Place(5, 59.9f, 80.0f, 0.0f);   // just inside
  table.Place(6, 1.0f, 1.0f, 500.0f);   // far above
  table.Place(7, 1.0f, 1.0f, -500.0f);  // far below
  table.Place(33, 3.0f, 3.0f, 3.0f);
  table.Empty(3);
  capturedView = IdentityMatrix();
  const D3DMATRIX hostWorld = Filled(7.0f);
  capturedWorld = hostWorld;
  previousSetTransform = RecordSetTransform;
  forwardSetTransform = reinterpret_cast<SetTransformFn>(RealSetTransform());

  struct Case {
    const char* label;
    std::vector<int32_t> records;  // written from record 0 on; the rest are 0
    bool localPed;
    std::vector<int> taggedRows;
  };
  const Case cases[] = {
      {"end mark first stops everything", {-1, 1, 2}, true, {}},
      {"0, 34 and -2 are skipped", {0, 34, -2, 2, -1, 1}, true, {2}},
      {"an empty row is skipped", {3, 1, -1}, true, {1}},
      {"exactly 100 away is not near", {4, 5, -1}, true, {5}},
      {"height is ignored", {6, 7, -1}, true, {6, 7}},
      {"first and last taggable rows", {33, 1, -1}, true, {33, 1}},
      {"no local ped, no tags", {1, 2, -1}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Index 0 is skipped, so clearing the records keeps those of the previous case from adding
    // tags behind a shorter list.
    std::memset(block->tagRecords, 0, sizeof block->tagRecords);
    for (size_t k = 0; k < c.records.size(); ++k) SetRecord(block.block(), static_cast<int>(k), c.records[k]);
    // Row 0 is written anew for each case, because a case without a local ped leaves it empty.
    if (c.localPed) table.Place(0, 0.0f, 0.0f, 0.0f);
    else table.Empty(0);
    recordedSetTransforms.clear();
    BeginFrame();
    DrawNameTags(device);
    EndFrame();
    std::vector<Position> tagged = TaggedPositions(hostWorld);
    ASSERT_EQ(tagged.size(), c.taggedRows.size());
    for (size_t i = 0; i < tagged.size(); ++i) {
      // The ped's position is three floats at byte 52. The tag is drawn 1.2 below its z, so row 1
      // at z 5 is expected at 3.8.
      const float* ped = reinterpret_cast<const float*>(table.peds[c.taggedRows[i]].bytes + 52);
      EXPECT_FLOAT_EQ(tagged[i].x, ped[0]);
      EXPECT_FLOAT_EQ(tagged[i].y, ped[1]);
      EXPECT_FLOAT_EQ(tagged[i].z, ped[2] - 1.2f);
    }
  }

  SCOPED_TRACE("all 32 records in use need no end mark");
  table.Place(0, 0.0f, 0.0f, 0.0f);
  // The indices alternate between rows 1 and 2, 10 and 20 away, so all the records pass the
  // distance test and the pass must stop by the record count alone.
  for (int k = 0; k < TagRecordCount; ++k) SetRecord(block.block(), k, 1 + k % 2);
  recordedSetTransforms.clear();
  BeginFrame();
  DrawNameTags(device);
  EndFrame();
  EXPECT_EQ(TaggedPositions(hostWorld).size(), static_cast<size_t>(TagRecordCount));
}

// The rotation in the tag matrix is the view's rotation transposed, which undoes the camera's turn
// and makes the tag face the viewer. With c = 0.866 and s = 0.5 the first row is 0.173, 0, 0.1.
// The view's own translation, 40, -3, 25, must not get in: the last row holds the ped's position,
// with z 3.5 - 1.2 = 2.3.
TEST_F(NameTagPass, TagMatrixIsScalingTimesViewRotationTimesTranslation) {
  GuardedLinkBlock block;
  TestPlayerTable table;
  HostVersion.playerTableAddress = table.Address();
  table.Place(0, 0.0f, 0.0f, 0.0f);
  table.Place(9, 12.0f, -7.0f, 3.5f);
  SetRecord(block.block(), 0, 9);
  SetRecord(block.block(), 1, -1);

  // A camera turned 30 degrees about y and moved: rows of a row-vector view.
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  D3DMATRIX view = {};
  view._11 = c;  view._13 = -s;
  view._22 = 1.0f;
  view._31 = s;  view._33 = c;
  view._41 = 40.0f; view._42 = -3.0f; view._43 = 25.0f; view._44 = 1.0f;
  capturedView = view;
  capturedWorld = IdentityMatrix();
  previousSetTransform = RecordSetTransform;
  forwardSetTransform = reinterpret_cast<SetTransformFn>(RealSetTransform());

  BeginFrame();
  DrawNameTags(device);
  EndFrame();
  // One tag makes two calls: its own matrix, then the captured world matrix.
  ASSERT_EQ(recordedSetTransforms.size(), 2u);
  const D3DMATRIX& w = recordedSetTransforms[0].matrix;
  const float expected[16] = {0.2f * c,  0.0f, 0.2f * s, 0.0f,  //
                              0.0f,      0.2f, 0.0f,     0.0f,  //
                              -0.2f * s, 0.0f, 0.2f * c, 0.0f,  //
                              12.0f,     -7.0f, 3.5f - 1.2f, 1.0f};
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR((&w._11)[i], expected[i], 1e-5f);
  }
  EXPECT_TRUE(SameMatrix(recordedSetTransforms[1].matrix, capturedWorld));
}

TEST_F(NameTagPass, RedirectedSetTransformCapturesOnlyViewAndWorldAndForwardsEverything) {
  InstallSetTransformInterception(device);
  ASSERT_EQ(FunctionTable(device)[kSetTransformEntry], reinterpret_cast<void*>(&InterceptSetTransform));
  ASSERT_EQ(reinterpret_cast<void*>(previousSetTransform), RealSetTransform());

  struct Case {
    const char* label;
    D3DTRANSFORMSTATETYPE state;
    // When this is null the test compares both captured matrices with the copies taken before the
    // call.
    D3DMATRIX* captured;  // null: nothing may be captured
  };
  const Case cases[] = {
      {"view", D3DTS_VIEW, &capturedView},
      {"world", D3DTS_WORLD, &capturedWorld},
      {"projection", D3DTS_PROJECTION, nullptr},
      {"texture 0", D3DTS_TEXTURE0, nullptr},
      {"second world", static_cast<D3DTRANSFORMSTATETYPE>(257), nullptr},
  };
  float base = 1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const D3DMATRIX before[2] = {capturedView, capturedWorld};
    // The base grows by 20 for a matrix of 16 values, so the matrix of one case cannot be mistaken
    // for that of the case before.
    D3DMATRIX m = Filled(base += 20.0f);
    EXPECT_EQ(device->SetTransform(c.state, &m), D3D_OK);
    D3DMATRIX onDevice = {};
    device->GetTransform(c.state, &onDevice);
    EXPECT_TRUE(SameMatrix(onDevice, m)) << "not forwarded";
    if (c.captured) {
      EXPECT_TRUE(SameMatrix(*c.captured, m));
    } else {
      EXPECT_TRUE(SameMatrix(capturedView, before[0]));
      EXPECT_TRUE(SameMatrix(capturedWorld, before[1]));
    }
  }

  SCOPED_TRACE("a second install keeps the Direct3D method, never itself");
  // The slot now holds the replacement. Storing that as the previous method would make the
  // replacement call itself without end.
  InstallSetTransformInterception(device);
  EXPECT_EQ(reinterpret_cast<void*>(previousSetTransform), RealSetTransform());
}

// Drawn in one overlay frame, or, without the frame's ring, tag by tag: then
// each tag's own bracket puts the device's state back, and its identity world
// goes through the redirected slot with nothing after it to cover a capture.
TEST_F(NameTagPass, AfterAFrameWithATagTheDeviceHoldsTheHostsWorldMatrix) {
  GuardedLinkBlock block;
  TestPlayerTable table;
  HostVersion.playerTableAddress = table.Address();
  table.Place(0, 0.0f, 0.0f, 0.0f);
  table.Place(1, 5.0f, 5.0f, 0.0f);
  nameTagsShown = 1;

  for (const bool ring : {true, false}) {
    SCOPED_TRACE(ring ? "in one overlay frame" : "without the frame's ring, tag by tag");
    if (!ring) {
      // The pointer is cleared after the release so that nothing uses or releases the buffer
      // again. The frames of this round then have to draw without it.
      textFont.frameVertexBuffer->Release();
      textFont.frameVertexBuffer = nullptr;
      ForgetTextFrameVertices();
    }
    // From the Direct3D method, nothing captured.
    if (FunctionTable(device)[kSetTransformEntry] != RealSetTransform())
      RedirectInterfaceSlot(device, 0, RealSetTransform(), kSetTransformEntry);
    // An install keeps a previous method that is already stored. Clearing it makes the first frame
    // of this round find the Direct3D method by itself.
    previousSetTransform = nullptr;
    capturedView = capturedWorld = {};
    SetRecord(block.block(), 0, 1, "Claude");
    SetRecord(block.block(), 1, -1);

    // First frame: the slot is redirected; nothing captured yet, so the world
    // left behind is the zero matrix.
    BeginFrame();
    DrawOverlay(device);
    EXPECT_EQ(reinterpret_cast<void*>(previousSetTransform), RealSetTransform());
    D3DMATRIX onDevice;
    device->GetTransform(D3DTS_WORLD, &onDevice);
    EXPECT_TRUE(SameMatrix(onDevice, D3DMATRIX{}));

    // The host sets its matrices through the redirected slot.
    D3DMATRIX hostWorld = Filled(3.0f), hostView = IdentityMatrix();
    device->SetTransform(D3DTS_VIEW, &hostView);
    device->SetTransform(D3DTS_WORLD, &hostWorld);
    EXPECT_TRUE(SameMatrix(capturedWorld, hostWorld));
    BeginFrame();
    DrawOverlay(device);
    device->GetTransform(D3DTS_WORLD, &onDevice);
    EXPECT_TRUE(SameMatrix(onDevice, hostWorld));
    // The identity world the tags are drawn under went through the redirected
    // slot, and was not taken for the host's.
    EXPECT_TRUE(SameMatrix(capturedWorld, hostWorld));
    EXPECT_EQ(reinterpret_cast<void*>(previousSetTransform), RealSetTransform());

    // No tag: the world matrix the device holds is left alone, even one the
    // host set behind the capture's back.
    SetRecord(block.block(), 0, -1);
    // Set through the stored method, this matrix bypasses the capture, and capturedWorld still
    // holds hostWorld. A pass that restored the world without having drawn a tag would put
    // hostWorld over it and fail the comparison.
    D3DMATRIX other = Filled(50.0f);
    previousSetTransform(device, D3DTS_WORLD, &other);
    BeginFrame();
    DrawOverlay(device);
    device->GetTransform(D3DTS_WORLD, &onDevice);
    EXPECT_TRUE(SameMatrix(onDevice, other));
  }
}

// Cases that need no real device: the stand-in table stands for the device's.
TEST(SetTransformInterception, NullMatrixIsForwardedAndNothingCopied) {
  OverlayStateGuard guard;
  StandInDevice standIn;
  previousSetTransform = RecordSetTransform;
  const D3DMATRIX view = Filled(1.0f);
  capturedView = view;
  // The replacement hands back the result of the method it forwards to, here the recorder's error.
  // The null matrix must be passed on as it is, without being read.
  EXPECT_EQ(InterceptSetTransform(standIn.AsDevice(), D3DTS_VIEW, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(InterceptSetTransform(standIn.AsDevice(), D3DTS_WORLD, nullptr), D3DERR_INVALIDCALL);
  ASSERT_EQ(recordedSetTransforms.size(), 2u);
  EXPECT_FALSE(recordedSetTransforms[0].hadMatrix);
  EXPECT_TRUE(SameMatrix(capturedView, view));
  EXPECT_TRUE(SameMatrix(capturedWorld, D3DMATRIX{}));

  SCOPED_TRACE("a failing host call still captures");
  D3DMATRIX world = Filled(9.0f);
  // The copy does not depend on the forwarded call's result: the error comes back and the matrix
  // is captured all the same.
  EXPECT_EQ(InterceptSetTransform(standIn.AsDevice(), D3DTS_WORLD, &world), D3DERR_INVALIDCALL);
  EXPECT_TRUE(SameMatrix(capturedWorld, world));
}

// Installing does two separate things: it writes the slot each time, but stores the old entry only
// when none is stored and the entry is not the replacement. Entry 37 of the table is SetTransform.
TEST(SetTransformInterception, InstallStoresThePreviousEntryOnceAndNeverItself) {
  OverlayStateGuard guard;
  StandInDevice standIn;
  standIn.entries[37] = reinterpret_cast<void*>(&RecordSetTransform);
  previousSetTransform = nullptr;
  InstallSetTransformInterception(standIn.AsDevice());
  EXPECT_EQ(standIn.entries[37], reinterpret_cast<void*>(&InterceptSetTransform));
  EXPECT_EQ(previousSetTransform, &RecordSetTransform);

  // Rewritten on every install; the stored entry stays the first one.
  standIn.entries[37] = reinterpret_cast<void*>(&CountEndScene);
  InstallSetTransformInterception(standIn.AsDevice());
  EXPECT_EQ(standIn.entries[37], reinterpret_cast<void*>(&InterceptSetTransform));
  EXPECT_EQ(previousSetTransform, &RecordSetTransform);

  // A slot that already holds the replacement is not taken as the original.
  previousSetTransform = nullptr;
  InstallSetTransformInterception(standIn.AsDevice());
  EXPECT_EQ(previousSetTransform, nullptr);
  // With no original to forward to, the replacement refuses and copies nothing.
  D3DMATRIX m = Filled(2.0f);
  EXPECT_EQ(InterceptSetTransform(standIn.AsDevice(), D3DTS_VIEW, &m), E_FAIL);
  EXPECT_TRUE(SameMatrix(capturedView, D3DMATRIX{}));
}

// The height is not passed at all. From the ped at 100, 200 the point 40, 120 is 60 and 80 off,
// exactly 100 away and so not near.
TEST(NearLocalPlayer, DistanceInTheGroundPlaneBelowOneHundred) {
  OverlayStateGuard guard;
  TestPlayerTable table;
  HostVersion.playerTableAddress = table.Address();
  table.Place(0, 100.0f, 200.0f, 50.0f);
  struct Case {
    const char* label;
    float x, y;
    bool isNear;
  };
  const Case cases[] = {
      {"same place", 100.0f, 200.0f, true},
      {"exactly 100 along x", 200.0f, 200.0f, false},
      {"exactly 100 on a 60-80 diagonal", 40.0f, 120.0f, false},
      {"99.9 along y", 100.0f, 299.9f, true},
      {"far", -1000.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(IsNearLocalPlayer(c.x, c.y), c.isNear);
  }
  table.Empty(0);
  EXPECT_FALSE(IsNearLocalPlayer(100.0f, 200.0f)) << "no local ped";
  // A zero table address must be recognised before any row is read. This differs from the check
  // above, where the table exists and its row 0 is empty.
  HostVersion.playerTableAddress = 0;
  EXPECT_FALSE(LocalPedPresent()) << "no table";
}
