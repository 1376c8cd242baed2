// kez_client.exe: the stand-in client with its built-in demo scenario. It
// creates the link block and the client window, fills the block with players,
// tags, chat lines and a centred message, starts the stand-in game and plays
// a player who opens the chat line, types, and holds the player list.
//
// usage: kez_client.exe [--game PATH] [--dir DIR] [--picture PATH] [--frames N]
//                       [--log PATH] [--no-window] [--no-mapping] [--title-off-by-one]
//                       [--load-library [PATH]]
//                       [--bench DIR [--rounds N] [--probes] [--counts]
//                                    [--library PATH] [--baseline PATH]]
// With --bench it runs the benchmark's rounds instead of the demo.
// --load-library: the client loads the library into the game as a real client
// does (the game started suspended, LoadLibraryA on a thread the client
// creates in it, then resumed), kez.dll beside this program unless PATH is
// given, and tells the stand-in game --no-dll. The game must be of the
// client's architecture.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "client_bench.h"
#include "standin_client.h"

namespace {
std::string BesideThisProgram(const char* name) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n < sizeof path ? n : 0);
  size_t slash = s.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : s.substr(0, slash + 1)) + name;
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n && n < sizeof full ? std::string(full) : path;
}

// The demo player: opens the chat line with the key bound to "say", types a
// line without sending it, and holds the player-list key down.
KeyScript DemoScript() {
  KeyScript script;
  AddKeyPress(script, 2, 'T', 't');
  AddCharacters(script, 2, "gg all, meet me at the docks");
  AddKeyDown(script, 3, VK_F1);
  return script;
}
}  // namespace

int main(int argc, char** argv) {
  ClientOptions options;
  GameLaunch launch;
  launch.program = BesideThisProgram("kez_game_a.exe");
  std::string picture;
  int frames = 26;
  BenchOptions bench;
  bool framesGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--game" && more) launch.program = FullPath(argv[++i]);
    else if (a == "--dir" && more) launch.workingDirectory = FullPath(argv[++i]);
    else if (a == "--picture" && more) picture = FullPath(argv[++i]);
    else if (a == "--frames" && more) {
      frames = atoi(argv[++i]);
      framesGiven = true;
    }
    else if (a == "--bench" && more) bench.folder = FullPath(argv[++i]);
    else if (a == "--rounds" && more) bench.rounds = atoi(argv[++i]);
    else if (a == "--probes") bench.probes = true;
    else if (a == "--counts") bench.counts = true;
    else if (a == "--library" && more) bench.library = FullPath(argv[++i]);
    else if (a == "--baseline" && more) bench.baseline = FullPath(argv[++i]);
    else if (a == "--log" && more) options.typedLogPath = FullPath(argv[++i]);
    else if (a == "--no-window") options.createWindow = false;
    else if (a == "--no-mapping") options.createMapping = false;
    else if (a == "--title-off-by-one") options.windowTitle += "/";
    else if (a == "--load-library") {
      launch.libraryToLoad = more && argv[i + 1][0] != '-' ? FullPath(argv[++i])
                                                           : BesideThisProgram("kez.dll");
    }
    else {
      fprintf(stderr, "kez client: unknown or incomplete option %s\n", a.c_str());
      return 2;
    }
  }
  if (frames < 2) frames = 2;
  if (!OpenClient(options)) {
    fprintf(stderr, "kez client: cannot create the link block or the window\n");
    return 2;
  }
  if (!bench.folder.empty()) {
    bench.game = launch.program;
    if (framesGiven) bench.frames = frames;
    int code = RunBench(bench);
    CloseClient();
    return code;
  }
  WriteScenario(ClientLinkBlock(), DemoScenario());

  launch.arguments = "--frames " + std::to_string(frames) + " --reset-at " +
                     std::to_string(frames / 2);
  if (!launch.libraryToLoad.empty()) launch.arguments += " --no-dll";
  if (!picture.empty())
    launch.arguments += " --shot " + std::to_string(frames - 1) + " \"" + picture + "\"";
  GameOutcome outcome = RunGame(launch, DemoScript());
  CloseClient();
  if (!outcome.started) {
    fprintf(stderr, "kez client: cannot start %s\n", launch.program.c_str());
    return 2;
  }
  if (!launch.libraryToLoad.empty())
    printf("kez client: %s %s into the game\n", launch.libraryToLoad.c_str(),
           outcome.libraryLoaded ? "loaded" : "not loaded");
  printf("kez client: game %s with exit code %lu\n", outcome.finished ? "ended" : "timed out",
         static_cast<unsigned long>(outcome.exitCode));
  return outcome.finished ? 0 : 1;
}
