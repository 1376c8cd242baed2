// The client's side of the benchmark: it runs the stand-in game without the
// library and with one or two builds of it (the new one and a baseline), in
// each configuration below, on a device processing vertices in software and
// again in hardware, alternated round after round (and which build goes
// first with them) so that drift of the machine hits all alike, and leaves
// one figures file per run for scripts/bench.
//   none    - the game without the library;
//   empty   - with the library and an empty link block, no players near;
//   typical - 8 tags, ten chat lines of 60 characters with a colour escape or
//             two, the chat line open with 40 characters typed;
//   full    - with the library and every section full, the chat line open with
//             126 characters typed and the player list held;
//   steady  - typical, then from frame 25 on the game's steady changes (a key
//             on the chat line every fourth frame, a chat line every sixtieth;
//             standins/game/game_steady.h) over five times the frames; the
//             64-bit build only.
// The figures files are named figures-<build>-<configuration>[-hardware]-<round>
// (none: figures-none[-hardware]-<round>). With `probes`, each round also runs
// the last four on the bench build of the library (kez_bench.dll), whose
// probes say where its time goes (probed-<configuration>); with `counts`, the
// first round also runs each build once more with every device call counted
// by kind (counted-<build>-<configuration>[-hardware]).
#pragma once
#include <string>

#include "standin_client.h"

struct BenchOptions {
  std::string folder;  // where config.cfg and the figures files go
  std::string game;    // full path of the stand-in game
  int rounds = 3;
  int frames = 40;
  bool probes = false;
  bool counts = false;
  std::string library;   // the new build's kez.dll; empty: the one beside the game
  std::string baseline;  // the baseline's kez.dll; empty: the new build alone
};

// The full scenario: 32 tags, ten 149-character chat lines with colour
// escapes, a 2043-character message asking for re-flow, a full player list.
Scenario FullScenario();

// The typical scenario: 8 tags and ten 60-character chat lines.
Scenario TypicalScenario();

// Runs every round; returns 0 when every run ended by itself.
int RunBench(const BenchOptions& options);
