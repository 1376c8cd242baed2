#include "client_bench.h"

#include "scenario_text.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int FullTypedCharacters = 126;
constexpr int TypicalTypedCharacters = 40;
constexpr int TypicalTags = 8;
// The steady changes start once the chat box has opened and its batches
// have gone into the ring, and run over this many times the frames of the
// other configurations (1,000 with the bench's 200).
constexpr int SteadyFrom = 25;
constexpr int SteadyFramesPerFrame = 5;
// The 32-bit build runs for its counts only, under an emulator on machines
// that run no i386 code, at a second or so a frame: a steady run would
// outlast a run's two minutes. Its steady counts are the 64-bit build's.
constexpr bool SteadyRuns = sizeof(void*) == 8;

const char* const teams[] = {"Harbour Rats", "Portland Kings", "Staunton Crew", "Shoreside"};

const char configText[] = "bind t say\r\nbind f1 showscores\r\n";

bool WriteText(const std::string& path, const char* text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fputs(text, f) >= 0;
  return fclose(f) == 0 && ok;
}
}  // namespace

Scenario FullScenario() {
  Scenario s;
  s.playerList = "Player\tScore\tPing\tTeam\n";
  for (int i = 1; i <= KEZ_TAG_RECORD_COUNT; ++i) {
    char row[96];
    snprintf(row, sizeof row, "Runner_%02d_xyz\t%d\t%d\t%s\n", i, 40 - i, 20 + 7 * i,
             teams[i % 4]);
    s.playerList += row;
  }
  s.playerList = FillTo(s.playerList, KEZ_PLAYER_LIST_TEXT_SIZE - 1);
  s.message =
      FillTo(std::string(1, KEZ_MESSAGE_REFLOW) + "Round 7 of 9: ", KEZ_MESSAGE_TEXT_SIZE - 1);
  for (int i = 1; i <= KEZ_TAG_RECORD_COUNT; ++i) {
    char name[16];
    snprintf(name, sizeof name, "Runner_%02d_xy", i);  // 12 characters
    s.tags.push_back({i, name});
  }
  for (int i = 0; i < KEZ_CHAT_LINE_COUNT; ++i) {
    std::string line = Colour(0xFFFFD040) + "Runner_" + std::to_string(10 + i) + ": " +
                       Colour(0xFFFFFFFF) + "gg " + Colour(0xFF40FF40);
    s.chatLines.push_back(FillTo(line, KEZ_CHAT_LINE_SIZE - 1));
  }
  return s;
}

Scenario TypicalScenario() {
  Scenario s;
  for (int i = 1; i <= TypicalTags; ++i) {
    char name[16];
    snprintf(name, sizeof name, "Runner_%02d", i);
    s.tags.push_back({i, name});
  }
  for (int i = 0; i < KEZ_CHAT_LINE_COUNT; ++i) s.chatLines.push_back(TypicalChatLine(10 + i));
  return s;
}

namespace {
// Opens the chat line with "say" and types `count` characters into it.
KeyScript TypingScript(size_t count) {
  KeyScript script;
  AddKeyPress(script, 1, 'T', 't');
  std::string typed;
  for (int i = 0; typed.size() < count; ++i) typed += "abcdefghij klmnop "[i % 18];
  AddCharacters(script, 1, typed.c_str());
  return script;
}
}  // namespace

namespace {
// One configuration of the game and the overlay's content.
struct Config {
  const char* name;
  Scenario scenario;
  KeyScript script;
  bool crowd;
  bool steady;  // the game plays the steady changes from SteadyFrom on
};

// One run of the game: returns false when it did not end by itself.
bool RunOne(const BenchOptions& o, const Config& c, const std::string& run,
            const std::string& options, int round) {
  LinkBlock* block = ClientLinkBlock();
  memset(block, 0, KEZ_LINK_BLOCK_SIZE);
  WriteScenario(block, c.scenario);
  if (!WriteText(o.folder + "\\config.cfg", configText)) return false;
  GameLaunch launch;
  launch.program = o.game;
  launch.workingDirectory = o.folder;
  // A run takes seconds; one that has not ended in two minutes is stuck
  // (Wine 8 has been seen to hang in a game's exit, its figures written).
  launch.timeoutMs = 2 * 60 * 1000;
  const int frames = c.steady ? SteadyFrom + SteadyFramesPerFrame * o.frames : o.frames;
  const std::string name = run + "-" + std::to_string(round);
  launch.arguments = "--frames " + std::to_string(frames) + " --report report-" + name +
                     ".txt --bench figures-" + name + ".txt" + (c.crowd ? " --crowd" : "") +
                     (c.steady ? " --steady " + std::to_string(SteadyFrom) : "") + options;
  printf("kez bench: round %d of %d, %s\n", round, o.rounds, run.c_str());
  fflush(stdout);
  const GameOutcome outcome = RunGame(launch, c.script);
  if (!outcome.finished)
    fprintf(stderr, "kez bench: the %s run of round %d did not end by itself\n", run.c_str(),
            round);
  return outcome.finished;
}
}  // namespace

int RunBench(const BenchOptions& o) {
  KeyScript fullScript = TypingScript(FullTypedCharacters);
  AddKeyDown(fullScript, 1, VK_F1);  // held: the player list stays open
  const KeyScript typicalScript = TypingScript(TypicalTypedCharacters);
  const Config none = {"none", Scenario(), KeyScript(), false, false};
  const Config overlays[] = {
      {"empty", Scenario(), KeyScript(), false, false},
      {"typical", TypicalScenario(), typicalScript, true, false},
      {"full", FullScenario(), fullScript, true, false},
      {"steady", TypicalScenario(), typicalScript, true, true},
  };
  struct Build {
    const char* name;
    std::string dll;  // empty: the game's own choice, kez.dll beside it
  };
  std::vector<Build> builds = {{"new", o.library}};
  if (!o.baseline.empty()) builds.push_back({"baseline", o.baseline});
  const char* const processings[][2] = {{"", ""}, {"-hardware", " --hardware-vertex-processing"}};
  auto dllOption = [](const Build& b) { return b.dll.empty() ? "" : " --dll \"" + b.dll + "\""; };

  if (!ClientLinkBlock()) return 2;
  int failures = 0;
  for (int round = 1; round <= o.rounds; ++round) {
    int slot = 0;
    for (const auto& processing : processings) {
      failures += !RunOne(o, none, std::string("none") + processing[0], " --no-dll" +
                          std::string(processing[1]), round);
      for (const Config& c : overlays) {
        if (c.steady && !SteadyRuns) continue;
        // Which build goes first alternates, run after run and round after round.
        for (size_t i = 0; i < builds.size(); ++i) {
          const Build& b = builds[(i + slot + round) % builds.size()];
          failures += !RunOne(o, c, std::string(b.name) + "-" + c.name + processing[0],
                              dllOption(b) + processing[1], round);
        }
        ++slot;
      }
    }
    // The bench build of the library: where its time goes.
    if (o.probes)
      for (const Config& c : overlays)
        failures += !RunOne(o, c, std::string("probed-") + c.name, " --bench-probes", round);
    // Once: every call of every build counted by kind, in runs not timed.
    if (o.counts && round == 1)
      for (const auto& processing : processings)
        for (const Config& c : overlays)
          for (const Build& b : builds) {
            if (c.steady && !SteadyRuns) continue;
            failures += !RunOne(o, c, std::string("counted-") + b.name + "-" + c.name + processing[0],
                                dllOption(b) + processing[1] + " --count-every-call", round);
          }
  }
  return failures ? 1 : 0;
}
