// The benchmark's figures: the probes' accounting, what the stand-in game
// writes when it runs the bench build of the library, and where it placed its
// threads. Times are never compared here: the checks are on calls, slots,
// sizes and cores, which are exact, and on two readings of one clock.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../standins/bench_library/bench_probes.h"
#include "../../standins/client/standin_client.h"
#include "../../standins/game/game_steady.h"
#include "end_to_end_support.h"
#include "text/text_device.h"

namespace {
// One switch of the probes at a time stamp: enter a slot, or leave the top one.
struct Step {
  int enter;  // the slot entered, or -1 to leave
  uint64_t at;
};

TEST(BenchProbes, EachSlotIsChargedItsOwnTimeAndTheSlotsAddUpToTheCall) {
  constexpr int A = OverlayProbe, B = CornersProbe, C = DeviceProbeBase + 70;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    uint64_t end;
    std::map<int, uint64_t> ticks;  // every slot not named stays at 0
    std::map<int, uint32_t> calls;
  };
  const Case cases[] = {
      {"nothing inside: all outside", {}, 130, {{OutsideProbe, 30}}, {}},
      {"one probe", {{A, 110}, {-1, 125}}, 130, {{OutsideProbe, 15}, {A, 15}}, {{A, 1}}},
      {"nested: the outer one loses the inner one's time",
       {{A, 105}, {B, 110}, {C, 113}, {-1, 120}, {-1, 150}, {-1, 160}},
       170,
       {{OutsideProbe, 15}, {A, 15}, {B, 33}, {C, 7}},
       {{A, 1}, {B, 1}, {C, 1}}},
      {"a slot entered twice sums its calls and time",
       {{C, 101}, {-1, 103}, {A, 104}, {C, 110}, {-1, 119}, {-1, 120}},
       121,
       {{OutsideProbe, 3}, {A, 7}, {C, 11}},
       {{A, 1}, {C, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BenchProbes p;
    // Ticks from an earlier call stay where they are: only what this call adds counts.
    p.ticks[A] = 1000;
    StartProbesAt(p, 100);
    for (const Step& s : c.steps) {
      if (s.enter >= 0) EnterProbeAt(p, s.enter, s.at);
      else LeaveProbeAt(p, s.at);
    }
    ChargeProbeAt(p, c.end);
    EXPECT_EQ(p.depth, 0);
    uint64_t sum = 0;
    for (int slot = 0; slot < ProbeSlots; ++slot) {
      const uint64_t added = p.ticks[slot] - (slot == A ? 1000 : 0);
      sum += added;
      const auto want = c.ticks.find(slot);
      EXPECT_EQ(added, want == c.ticks.end() ? 0 : want->second) << "slot " << slot;
      const auto calls = c.calls.find(slot);
      EXPECT_EQ(p.calls[slot], calls == c.calls.end() ? 0u : calls->second) << "slot " << slot;
    }
    EXPECT_EQ(sum, c.end - 100);
  }
}

// "name=v1,v2,..." lines of a figures file.
std::map<std::string, std::vector<double>> ReadFigures(const std::string& path) {
  std::map<std::string, std::vector<double>> figures;
  std::string text;
  if (!ReadWholeFile(path, &text)) return figures;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::vector<double>& values = figures[line.substr(0, eq)];
    for (size_t v = eq + 1; v < line.size();) {
      size_t comma = line.find(',', v);
      if (comma == std::string::npos) comma = line.size();
      values.push_back(atof(line.substr(v, comma - v).c_str()));
      v = comma + 1;
    }
  }
  return figures;
}

constexpr int BenchFrames = 10;
// The frame after whose Present the game first reads its threads.
constexpr int GameWarmFrame = 5;

void CheckCountedRun(std::map<std::string, std::vector<double>> figures, bool phases) {
  ASSERT_EQ(figures["endSceneUs"].size(), static_cast<size_t>(BenchFrames));
  // Per frame inside EndScene: a probe's calls against the count kept apart,
  // or against a fixed number.
  struct Pair {
    const char* probe;
    std::vector<const char*> counts;  // summed; none: `fixed`
    double fixed;
    std::vector<const char*> alsoProbes = {};  // summed with `probe`
    bool phase = false;  // one of the bench build's own probes
  };
  const Pair pairs[] = {
      // Every draw: from the frame's buffer, indexed, and any other kind.
      {"probeCalls_DrawIndexedPrimitive",
       {"endScene_draws"},
       0,
       {"probeCalls_DrawIndexedPrimitiveUP", "probeCalls_DrawPrimitive",
        "probeCalls_DrawPrimitiveUP"}},
      {"probeCalls_CaptureStateBlock", {"endScene_captures"}, 0},
      {"probeCalls_ApplyStateBlock", {"endScene_applies"}, 0},
      {"probeCalls_VertexBuffer.Lock",
       {"endScene_discardLocks", "endScene_noOverwriteLocks", "endScene_plainLocks"}, 0},
      {"probeCalls_IndexBuffer.Lock", {"endScene_indexLocks"}, 0},
      {"probeCalls_Texture.LockRect", {"endScene_textureLocks"}, 0},
      {"probeCalls_sceneTarget", {}, 1, {}, true},  // the scene's target asked for once a frame
      {"probeCalls_GetBackBuffer", {}, 1},
      {"probeCalls_overlay", {}, 1, {}, true},  // the overlay, once a frame
      {"probeCalls_EndScene", {}, 1},  // Direct3D's own EndScene, through the library
      {"probeCalls_frame", {}, -1, {}, true},  // at least twice: opened and closed
      // Every phase of the bench library is wrapped: a wrapped name that no
      // longer matches the library's function would leave its probe silent.
      {"probeCalls_nameTags", {}, 1, {}, true},
      {"probeCalls_measure", {}, -1, {}, true},  // the chat lines
      {"probeCalls_corners", {}, -1, {}, true},
  };
  bool locked = false;
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.probe);
    if (pair.phase && !phases) {
      EXPECT_TRUE(figures[pair.probe].empty()) << "the product has no probes of its own";
      continue;
    }
    std::vector<double> calls = figures[pair.probe];
    // A device function never called inside EndScene has no list: the game's
    // own count must then be 0 in every frame.
    if (calls.empty() && !pair.counts.empty()) calls.assign(BenchFrames, 0.0);
    ASSERT_EQ(calls.size(), static_cast<size_t>(BenchFrames));
    for (const char* also : pair.alsoProbes) {
      const std::vector<double>& more = figures[also];
      if (more.empty()) continue;  // never called inside EndScene
      ASSERT_EQ(more.size(), calls.size()) << also;
      for (size_t i = 0; i < calls.size(); ++i) calls[i] += more[i];
    }
    for (int frame = 0; frame < BenchFrames; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      double want = pair.fixed;
      if (!pair.counts.empty()) {
        want = 0;
        for (const char* count : pair.counts) want += figures[count].at(frame);
      }
      if (want < 0) EXPECT_GE(calls[frame], 2);
      else EXPECT_EQ(calls[frame], want);
    }
    if (std::string(pair.probe) == "probeCalls_VertexBuffer.Lock")
      for (double c : calls) locked = locked || c > 0;
  }
  EXPECT_TRUE(locked) << "text changed in the run: some frame wrote the frame's buffer";
  EXPECT_GT(figures["probeCalls_DrawIndexedPrimitive"].at(BenchFrames - 1), 1)
      << "chat and panels drawn from the frame's buffer";
  for (double c : figures["probeCalls_DrawIndexedPrimitiveUP"]) EXPECT_EQ(c, 0) << "nothing drawn from memory";

  // The library's resources, made through the wrapped device from its code:
  // the atlas, the vertex buffer, the frame's buffer and quad indices, and
  // four state blocks (the saved state, text, panels, the frame's).
  const std::pair<const char*, double> memory[] = {
      {"endLibraryVertexBufferBytes",
       TextVertexBufferBytes + FrameVertexBufferBytes + FrameIndexBufferBytes},
      {"endLibraryStateBlocks", 4},
      {"endLibraryHeapBytes", 0},
  };
  for (const auto& [name, want] : memory) {
    SCOPED_TRACE(name);
    ASSERT_EQ(figures[name].size(), 1u);
    EXPECT_EQ(figures[name][0], want);
  }
  // The process's private bytes, from which the growth over the frames follows.
  for (const char* name : {"warmPrivateBytes", "privateBytes", "peakPrivateBytes"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(figures[name].size(), 1u);
    EXPECT_GT(figures[name][0], 1 << 20) << "a process with a Direct3D device holds megabytes";
  }
  ASSERT_EQ(figures["endLibraryTextureBytes"].size(), 1u);
  EXPECT_GT(figures["endLibraryTextureBytes"][0], 0) << "the glyph atlas";
  EXPECT_EQ(figures["endLibraryTextureBytes"], figures["warmLibraryTextureBytes"]);
}

// The sections of a library's file that it runs with, those the loader may
// discard (debug information, relocations) left out: the writable ones'
// sizes in memory, and the others'.
struct ImageSections {
  double writable = 0, other = 0;
};
ImageSections SectionsOfFile(const std::string& path) {
  ImageSections sections;
  std::string bytes;
  if (!ReadWholeFile(path, &bytes) || bytes.size() < sizeof(IMAGE_DOS_HEADER)) return sections;
  IMAGE_DOS_HEADER dos;
  memcpy(&dos, bytes.data(), sizeof dos);
  IMAGE_NT_HEADERS nt;
  if (dos.e_lfanew < 0) return sections;
  const size_t at = static_cast<size_t>(dos.e_lfanew);
  if (bytes.size() < at + sizeof nt) return sections;
  memcpy(&nt, bytes.data() + at, sizeof nt);
  const size_t first =
      at + offsetof(IMAGE_NT_HEADERS, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
  for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER section;
    if (bytes.size() < first + (i + 1) * sizeof section) break;
    memcpy(&section, bytes.data() + first + i * sizeof section, sizeof section);
    if (section.Characteristics & IMAGE_SCN_MEM_DISCARDABLE) continue;
    ((section.Characteristics & IMAGE_SCN_MEM_WRITE) ? sections.writable : sections.other) +=
        section.Misc.VirtualSize;
  }
  return sections;
}

// A timed run of the bench build, its probes shared with the game's, and a run
// of the product with every device call counted: each says which device
// functions were called inside EndScene, as often as the counts kept apart.
TEST(BenchFigures, CountedRunsCountEveryDeviceCallAndTheLibrarysMemory) {
  const struct {
    const char* name;
    const char* library;
    const char* option;
    bool phases;  // the bench build's own probes
  } runs[] = {
      {"the bench build, its probes shared", "kez_bench.dll", " --bench-probes", true},
      {"the product, every device call counted", "kez.dll", " --count-every-call", false},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const std::string library = BuildFolder() + run.library;
    // The bench build of the library is made for the 64-bit build only.
    if (run.phases && GetFileAttributesA(library.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    const std::string folder = MakeRunFolder(std::string("bench_figures_") + run.library);
    ASSERT_TRUE(WriteWholeFile(folder + "config.cfg", "bind t say\r\n"));
    ASSERT_TRUE(OpenClient(ClientOptions()));
    WriteScenario(ClientLinkBlock(), DemoScenario());
    KeyScript script;
    AddKeyPress(script, 2, 'T', 't');
    AddCharacters(script, 3, "typed");  // a changed text: locks in that frame
    GameLaunch launch;
    launch.program = BuildFolder() + "kez_game_a.exe";
    launch.workingDirectory = folder;
    launch.arguments = "--frames " + std::to_string(BenchFrames) + " --dll \"" + library +
                       "\" --crowd --bench figures.txt --report game_report.txt" + run.option;
    const GameOutcome outcome = RunGame(launch, script);
    CloseClient();
    ASSERT_TRUE(outcome.started) << launch.program;
    ASSERT_TRUE(outcome.finished) << "the game did not end in time";
    EXPECT_EQ(ReadGameReport(folder + "game_report.txt").Get("libraryLoaded"), "1");
    CheckCountedRun(ReadFigures(folder + "figures.txt"), run.phases);
    if (HasFatalFailure()) return;
    // The library's static arrays: what its file says its writable sections take in memory.
    auto figures = ReadFigures(folder + "figures.txt");
    const ImageSections sections = SectionsOfFile(library);
    EXPECT_GT(sections.writable, 0) << "a library with static arrays";
    EXPECT_EQ(figures["endLibraryStaticBytes"], std::vector<double>{sections.writable});
    EXPECT_EQ(figures["endLibraryImageBytes"], std::vector<double>{sections.other});
  }
}

// Once the chat box has opened.
constexpr int SteadyFromFrame = 26;
constexpr int SteadySteps = 100;  // 25 keys, all characters, and two chat lines

void PlaySteadyRun(const char* option, const char* reported) {
  const std::string folder = MakeRunFolder(std::string("bench_steady_") + reported);
  ASSERT_TRUE(WriteWholeFile(folder + "config.cfg", "bind t say\r\n"));
  ASSERT_TRUE(OpenClient(ClientOptions()));
  const Scenario scenario = DemoScenario();
  WriteScenario(ClientLinkBlock(), scenario);
  KeyScript script;
  AddKeyPress(script, 1, 'T', 't');
  AddCharacters(script, 1, "typed");
  GameLaunch launch;
  launch.program = BuildFolder() + "kez_game_a.exe";
  launch.workingDirectory = folder;
  const int frames = SteadyFromFrame + SteadySteps;
  launch.arguments = "--frames " + std::to_string(frames) + " --steady " +
                     std::to_string(SteadyFromFrame) +
                     " --crowd --bench figures.txt --report game_report.txt" + option;
  const GameOutcome outcome = RunGame(launch, script);
  // What the keys and chat lines left in the block, read before the client closes it.
  const LinkBlock* block = ClientLinkBlock();
  const std::string typed(block->typedText, strnlen(block->typedText, sizeof block->typedText));
  std::vector<std::string> chat;
  for (int i = 0; i < KEZ_CHAT_LINE_COUNT; ++i)
    chat.emplace_back(block->chatLines[i], strnlen(block->chatLines[i], KEZ_CHAT_LINE_SIZE));
  CloseClient();
  ASSERT_TRUE(outcome.finished) << "the game did not end in time";
  const auto report = ReadGameReport(folder + "game_report.txt");
  EXPECT_EQ(report.Get("framesRendered"), std::to_string(frames));
  EXPECT_EQ(report.Get("vertexProcessing"), reported);

  auto figures = ReadFigures(folder + "figures.txt");
  EXPECT_EQ(figures["steadyFrom"], std::vector<double>{SteadyFromFrame});
  const std::vector<double>& change = figures["change"];
  const std::vector<double>& bytes = figures["endScene_uploadBytes"];
  const std::vector<double>& wraps = figures["endScene_discardLocks"];
  const std::vector<double>& locks = figures["endScene_noOverwriteLocks"];
  ASSERT_EQ(change.size(), static_cast<size_t>(frames));
  ASSERT_EQ(bytes.size(), static_cast<size_t>(frames));
  ASSERT_EQ(wraps.size(), static_cast<size_t>(frames));
  ASSERT_EQ(locks.size(), static_cast<size_t>(frames));
  int lastChange = -1;
  std::string wantTyped = "typed";
  for (int frame = 0; frame < frames; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const int want = SteadyChangeAt(frame, SteadyFromFrame);
    EXPECT_EQ(change[frame], want);
    if (want & SteadyCharacter)
      wantTyped += SteadyCharacterOf((frame - SteadyFromFrame) / SteadyKeyEvery);
    if (frame < SteadyFromFrame + 2) continue;
    // A change is written in its frame or the next (one lock); a frame with
    // no change in it or the frame before hands over nothing.
    if (want != SteadyNothing && frame + 1 < frames) {
      EXPECT_GT(bytes[frame] + bytes[frame + 1], 0);
      lastChange = frame;
    }
    if (want == SteadyNothing && change[frame - 1] == 0) {
      EXPECT_EQ(bytes[frame], 0);
    }
    EXPECT_LE(wraps[frame] + locks[frame], 1) << "one lock at most";
  }
  EXPECT_GT(lastChange, 0);
  // The keys were typed, and the chat lines scrolled in as the client writes them.
  EXPECT_EQ(typed, wantTyped);
  ASSERT_EQ(chat.size(), static_cast<size_t>(KEZ_CHAT_LINE_COUNT));
  EXPECT_EQ(chat[0], SteadyChatLineText(1));
  EXPECT_EQ(chat[1], SteadyChatLineText(0));
  for (size_t i = 0; i < scenario.chatLines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    EXPECT_EQ(chat[2 + i], scenario.chatLines[i]);
  }
}

// Run as the stand-in game makes its device, processing vertices in
// software, and with hardware vertex processing: Wine's Direct3D maps the
// frame's buffer another way then, without waiting for its command thread.
TEST(BenchFigures, SteadyRunPlaysItsChangesAndUploadsNothingInQuietFrames) {
  const struct {
    const char* option;
    const char* reported;
  } processings[] = {{"", "software"}, {" --hardware-vertex-processing", "hardware"}};
  for (const auto& processing : processings) {
    SCOPED_TRACE(processing.reported);
    PlaySteadyRun(processing.option, processing.reported);
  }
}

// The thread records: "thread_<tid>_<name>=core,runUs,queueUs,slices,
// voluntary,involuntary,migrations,allowedCores,game".
struct ThreadRecord {
  std::string key;
  std::vector<double> fields;
};

std::vector<ThreadRecord> ThreadRecords(const std::map<std::string, std::vector<double>>& figures) {
  std::vector<ThreadRecord> threads;
  for (const auto& [key, values] : figures)
    if (key.rfind("thread_", 0) == 0) threads.push_back({key, values});
  return threads;
}

TEST(BenchFigures, PlacedRunKeepsTheGameThreadAloneOnItsCoreAndClocksIt) {
  if (sizeof(void*) < 8)
    GTEST_SKIP() << "Linux's thread clock and placing are read by the 64-bit game only";
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  if (system.dwNumberOfProcessors < 2) GTEST_SKIP() << "one core: nothing to place";
  const std::string folder = MakeRunFolder("bench_placed");
  ASSERT_TRUE(OpenClient(ClientOptions()));
  WriteScenario(ClientLinkBlock(), DemoScenario());
  GameLaunch launch;
  launch.program = BuildFolder() + "kez_game_a.exe";
  launch.workingDirectory = folder;
  launch.arguments = "--frames " + std::to_string(BenchFrames) +
                     " --crowd --bench figures.txt --report game_report.txt";
  // The game takes its core from its environment, which it inherits.
  ASSERT_TRUE(SetEnvironmentVariableA("KEZ_BENCH_GAME_CORE", "0"));
  const GameOutcome outcome = RunGame(launch, KeyScript());
  SetEnvironmentVariableA("KEZ_BENCH_GAME_CORE", nullptr);
  CloseClient();
  ASSERT_TRUE(outcome.finished) << "the game did not end in time";

  auto figures = ReadFigures(folder + "figures.txt");
  ASSERT_EQ(figures["gameCore"], std::vector<double>{0});
  // Every frame's EndScene was clocked, on core 0, and never moved.
  for (const char* name : {"endSceneCpuUs", "endSceneCore", "endSceneMoved"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(figures[name].size(), static_cast<size_t>(BenchFrames));
  }
  for (int frame = 0; frame < BenchFrames; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_EQ(figures["endSceneCore"][frame], 0);
    EXPECT_EQ(figures["endSceneMoved"][frame], 0);
  }
  // The game's thread alone may run on core 0; every other thread of the
  // process (Wine's, the rasteriser's, the driver's) is kept off it.
  const std::vector<ThreadRecord> threads = ThreadRecords(figures);
  ASSERT_GT(threads.size(), 1u) << "the process's threads were read";
  int games = 0;
  double gameRunUs = 0;
  for (const ThreadRecord& t : threads) {
    SCOPED_TRACE(t.key);
    ASSERT_EQ(t.fields.size(), 9u);
    const bool game = t.fields[8] == 1;
    const auto allowed = static_cast<unsigned long long>(t.fields[7]);
    if (game) {
      ++games;
      gameRunUs = t.fields[1];
      EXPECT_EQ(allowed, 1u) << "the game's thread kept to core 0";
      EXPECT_EQ(t.fields[0], 0) << "and last ran there";
    } else {
      EXPECT_NE(allowed, 0u);
      EXPECT_EQ(allowed & 1u, 0u) << "another thread allowed on the game's core";
    }
  }
  EXPECT_EQ(games, 1);
  // The thread clock and the thread's record count the same Linux clock: the
  // EndScene calls after the warm frame fit in what the thread ran since.
  double clockedUs = 0;
  for (int frame = GameWarmFrame + 1; frame < BenchFrames; ++frame)
    clockedUs += figures["endSceneCpuUs"][frame];
  EXPECT_GT(clockedUs, 0);
  EXPECT_LE(clockedUs, gameRunUs);
}
}  // namespace
