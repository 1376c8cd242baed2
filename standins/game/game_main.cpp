// The stand-in game: it takes the host's place for the library. It loads
// kez.dll itself before it creates Direct3D (with --no-dll the client has
// loaded it into the suspended game before its first instruction), then
// renders a fixed number of frames of a small 3D scene through its window and
// device, and writes what the end-to-end tests need into a report file of
// "name=value" lines.
//
// usage: kez_game_*.exe [--dll PATH | --no-dll] [--frames N] [--reset-at N]
//                       [--shot N PATH]... [--report PATH] [--exit-code N]
//                       [--trace] [--without-host-memory]
//                       [--crowd] [--bench PATH] [--bench-probes] [--count-every-call]
//                       [--unload-at N]
//                       [--texture-scene [--texture-shot N PATH]...]
//                       [--count-detach-calls]
//                       [--back-buffer WxH] [--reset-size WxH]
//                       [--steady N] [--hardware-vertex-processing]
//                       [--fullscreen] [--new-device-at N fullscreen|windowed]...
//
// --back-buffer: the back buffer's size, and the window's client area with it
// (800x600 when not given), as a game set to a smaller resolution than the
// screen's; --reset-size: the size the Reset of --reset-at asks for, the
// window resized to it first, as a game's change of resolution
// (game_back_buffer.h).
// --texture-scene: every frame, before its main scene, the game draws a small
// scene of its own into a render-target texture (its own BeginScene and
// EndScene) and shows that texture on a quad in the main scene, as games draw
// reflections and shadow maps (game_texture_scene.h); --texture-shot writes
// what the texture holds after frame N.
// --fullscreen: the first device is a fullscreen one, at the back buffer's
// size. --new-device-at: before frame N the game lets its device go (its own
// texture first, then its one reference, the Release's result reported as
// "deviceReleased=N count") and makes a new one on the same window, as a game
// does when the player picks another resolution ("newDevice=N result"). Not
// with --bench, --count-detach-calls, --texture-scene or --reset-at.
// --steady: from frame N on, the game plays the benchmark's steady changes
// itself, frame by frame: a key on the chat line every fourth frame and a
// chat line into the client's link block every sixtieth (game_steady.h); the
// bench figures then say which frames changed.
// --count-every-call: with --bench, the device's wrappers count (and time)
// every function the library calls, as in the probed runs, on whatever
// library is loaded: the calls by kind, in a run not timed for the report.
#include <windows.h>
#include <d3d8.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../sync/standin_sync.h"
#include "exit_probe.h"
#include "game_back_buffer.h"
#include "game_bench.h"
#include "game_library_allocations.h"
#include "game_layout.h"
#include "game_picture.h"
#include "game_scene.h"
#include "game_steady.h"
#include "game_texture_scene.h"

namespace {
struct Shot {
  int frame;
  std::string path;
};

struct NewDevice {
  int frame;
  bool fullscreen;
};

struct Options {
  std::string dll;  // empty: kez.dll beside this program
  bool loadDll = true;
  int frames = 30;
  int resetAt = -1;
  std::vector<Shot> shots;
  bool textureScene = false;
  std::vector<Shot> textureShots;
  std::string report = "game_report.txt";
  int exitCode = 3;
  bool trace = false;  // reports each step of the frame loop
  // Leaves the routine and the player table alone: for a build of this
  // program without the host's layout, to tell its faults from the layout's.
  bool withoutHostMemory = false;
  bool crowd = false;  // 32 players near the local one, for the benchmark
  // Times every frame to the end of its Present, and counts the calls made
  // through the device and the library's heap allocations; the figures go to
  // this file.
  std::string bench;
  // Loads the bench build of the library (kez_bench.dll) and shares its
  // probe table, so that the figures also say where the library's time went.
  bool benchProbes = false;
  bool countEveryCall = false;  // the calls by kind, without the bench library
  // Frees the library once before this frame, as a host that lets go of it
  // while it keeps running would; -1: never.
  int unloadAt = -1;
  // Counts the calls made through the device, and reports the count just
  // before and just after the library's detach at process end
  // (standins/detach_probe).
  bool countDetachCalls = false;
  BackBufferSize backBuffer = {SceneWidth, SceneHeight};
  BackBufferSize resetSize;  // not given: the Reset keeps the size
  int steadyFrom = -1;       // the first frame of the steady changes; -1: none
  bool hardwareVertexProcessing = false;
  bool fullscreen = false;
  std::vector<NewDevice> newDevices;
};

FILE* reportFile = nullptr;

void Report(const char* name, const char* format, ...) {
  if (!reportFile) return;
  va_list args;
  va_start(args, format);
  fprintf(reportFile, "%s=", name);
  vfprintf(reportFile, format, args);
  fputc('\n', reportFile);
  va_end(args);
  // Flushed line by line: a command may end the process at any moment.
  fflush(reportFile);
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--dll" && more) o->dll = argv[++i];
    else if (a == "--no-dll") o->loadDll = false;
    else if (a == "--trace") o->trace = true;
    else if (a == "--without-host-memory") o->withoutHostMemory = true;
    else if (a == "--crowd") o->crowd = true;
    else if (a == "--texture-scene") o->textureScene = true;
    else if (a == "--bench" && more) o->bench = argv[++i];
    else if (a == "--bench-probes") o->benchProbes = true;
    else if (a == "--count-every-call") o->countEveryCall = true;
    else if (a == "--count-detach-calls") o->countDetachCalls = true;
    else if (a == "--frames" && more) o->frames = atoi(argv[++i]);
    else if (a == "--reset-at" && more) o->resetAt = atoi(argv[++i]);
    else if (a == "--unload-at" && more) o->unloadAt = atoi(argv[++i]);
    else if (a == "--steady" && more) o->steadyFrom = atoi(argv[++i]);
    else if (a == "--hardware-vertex-processing") o->hardwareVertexProcessing = true;
    else if (a == "--fullscreen") o->fullscreen = true;
    else if (a == "--new-device-at" && i + 2 < argc &&
             (std::strcmp(argv[i + 2], "fullscreen") == 0 || std::strcmp(argv[i + 2], "windowed") == 0)) {
      const int frame = atoi(argv[++i]);
      o->newDevices.push_back({frame, std::strcmp(argv[++i], "fullscreen") == 0});
    }
    else if (a == "--report" && more) o->report = argv[++i];
    else if (a == "--back-buffer" && more && ParseBackBufferSize(argv[i + 1], &o->backBuffer)) ++i;
    else if (a == "--reset-size" && more && ParseBackBufferSize(argv[i + 1], &o->resetSize)) ++i;
    else if (a == "--exit-code" && more) o->exitCode = atoi(argv[++i]);
    else if (a == "--shot" && i + 2 < argc) {
      int frame = atoi(argv[++i]);
      o->shots.push_back({frame, argv[++i]});
    } else if (a == "--texture-shot" && i + 2 < argc) {
      int frame = atoi(argv[++i]);
      o->textureShots.push_back({frame, argv[++i]});
    } else {
      fprintf(stderr, "kez game: unknown or incomplete option %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

std::string BesideThisProgram(const char* name) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n < sizeof path ? n : 0);
  size_t slash = s.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : s.substr(0, slash + 1)) + name;
}

LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // Ends the loop but keeps the window, so that the library's detach at
    // process end finds it alive and can give it its procedure back.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

const char* WindowProcOwner(HWND window) {
  return GetWindowLongPtrA(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(GameWindowProc) ? "own"
                                                                                      : "other";
}

HWND CreateGameWindow(BackBufferSize size) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = GameWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "KezStandInGame";
  RegisterClassA(&wc);
  RECT r = {0, 0, static_cast<LONG>(size.width), static_cast<LONG>(size.height)};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  return CreateWindowA("KezStandInGame", "GTA3 stand-in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                       r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                       GetModuleHandleA(nullptr), nullptr);
}

// Characters arrive as WM_CHAR from whoever plays the keys; translating the
// key-downs here as well would type every key twice.
bool PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    DispatchMessageA(&msg);
  }
  return true;
}

IDirect3D8* CreateDirect3D() {
#if KEZ_GAME_IMPORTS_DIRECT3D
  return Direct3DCreate8(D3D_SDK_VERSION);
#else
  // This build has no import of Direct3DCreate8 for the library to find.
  using Create = IDirect3D8*(WINAPI*)(UINT);
  HMODULE d3d8 = LoadLibraryA("d3d8.dll");
  auto create = d3d8 ? reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(d3d8, "Direct3DCreate8"))) : nullptr;
  return create ? create(D3D_SDK_VERSION) : nullptr;
#endif
}

D3DPRESENT_PARAMETERS PresentParameters(HWND window, BackBufferSize size, bool fullscreen = false) {
  D3DPRESENT_PARAMETERS pp = {};
  pp.BackBufferWidth = size.width;
  pp.BackBufferHeight = size.height;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window;
  pp.Windowed = fullscreen ? FALSE : TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  return pp;
}

StandinSync* OpenSync(HANDLE* mapping) {
  *mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, StandinSyncName);
  if (!*mapping) return nullptr;
  return static_cast<StandinSync*>(MapViewOfFile(*mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
}

// Holds before frame `frame` while the client asks for it, handling the
// messages it posts in the meantime.
bool WaitForClient(StandinSync* sync, int frame) {
  if (!sync) return true;
  sync->gameFrame = frame;
  while (sync->holdFrame == frame) {
    if (!PumpMessages()) return false;
    Sleep(2);
  }
  return true;
}

// Loads a copy of the detach-call probe, which reports the device calls
// counted so far under `name` when its detach runs.
void CountCallsAtDetach(const char* library, const char* name, const char* report) {
  using Count = void (*)(unsigned long (*)(), const char*, const char*);
  HMODULE probe = LoadLibraryA(BesideThisProgram(library).c_str());
  auto count = probe ? reinterpret_cast<Count>(reinterpret_cast<void*>(
                           GetProcAddress(probe, "CountDeviceCallsAtDetach")))
                     : nullptr;
  if (count) count(WrappedCallsSoFar, name, report);
  else Report("detachCalls", "cannot load %s", library);
}

// Where each player's tag hangs in a back buffer of `size`: the library hangs
// a tag 1.2 units below the ped's position.
void ReportTagAnchors(const char* prefix, BackBufferSize size) {
  for (const StandinPlayer& p : standinPlayers) {
    int x = 0, y = 0;
    if (!ProjectToBackBuffer(p.x, p.y, p.z - 1.2f, size, &x, &y)) continue;
    char name[32];
    snprintf(name, sizeof name, "%s%d", prefix, p.row);
    Report(name, "%d,%d", x, y);
  }
}

void ReportRoutine(const char* name) {
  char bytes[32];
  DescribeRoutineBytes(bytes, sizeof bytes);
  Report(name, "%s", bytes);
}

int Run(const Options& o) {
  Report("build", "%s", KEZ_GAME_BUILD_NAME);
  if (!o.withoutHostMemory) {
    if (!CountingRoutineInImage()) {
      Report("layout", "routine outside the code padding");
      return 2;
    }
    FillPlayerTable();
    if (o.crowd) FillCrowd();
    ReportRoutine("routineBeforeLoad");
  }

  HANDLE syncMapping = nullptr;
  StandinSync* sync = OpenSync(&syncMapping);
  char fullReport[MAX_PATH];
  GetFullPathNameA(o.report.c_str(), sizeof fullReport, fullReport, nullptr);

  const std::string dll = !o.dll.empty()  ? o.dll
                          : o.benchProbes ? BesideThisProgram("kez_bench.dll")
                                          : BesideThisProgram("kez.dll");
  // Whether the library's image is in the process, whatever its load count.
  auto libraryMapped = [&dll] { return GetModuleHandleA(dll.c_str()) != nullptr ? 1 : 0; };
  HMODULE library = nullptr;
  // Detached after the library, then before it (see standins/detach_probe).
  if (o.countDetachCalls)
    CountCallsAtDetach("kez_calls_after_detach.dll", "deviceCallsAfterLibraryDetach", fullReport);
  if (o.loadDll) {
    SetLastError(0);
    library = LoadLibraryA(dll.c_str());
    Report("libraryLoaded", "%d", library ? 1 : 0);
    if (!library) Report("loadError", "%lu", GetLastError());
    Report("libraryMapped", "%d", libraryMapped());
    if (library && !o.bench.empty() && !WatchLibrary(library, o.benchProbes)) {
      Report("bench", "cannot count the library's allocations or share its probes");
      return 2;
    }
  }
  if (o.countDetachCalls)
    CountCallsAtDetach("kez_calls_before_detach.dll", "deviceCallsBeforeLibraryDetach", fullReport);
  if (!o.withoutHostMemory) {
    ReportRoutine("routineAfterLoad");
    Report("routinePatched", "%d", RoutineIsPatched() ? 1 : 0);
  }

  HWND window = CreateGameWindow(o.backBuffer);
  if (!window) {
    Report("window", "none");
    return 2;
  }
  if (sync) sync->gameWindow = static_cast<LONG>(reinterpret_cast<LONG_PTR>(window));
  WatchWindowAtExit(window, reinterpret_cast<LONG_PTR>(GameWindowProc), fullReport);
  const bool steady = o.steadyFrom >= 0;
  if (steady && !StartSteadyChanges(window, o.steadyFrom)) {
    Report("steady", "no link block to write the chat lines into");
    return 2;
  }

  const bool bench = !o.bench.empty();
  // The device's tables are wrapped as the driver makes it, before the library's replacements.
  const bool countCalls = bench || o.countDetachCalls;
  if (countCalls) {
    // The product's runs count; the probed runs also time every device call,
    // and a count of the calls made at the detach takes every call too.
    TimeEveryDeviceCall(!bench || o.benchProbes || o.countEveryCall);
    CountCallsFromDeviceCreation();
  }
  IDirect3D8* d3d = CreateDirect3D();
  Report("direct3DCreate8", "%d", d3d ? 1 : 0);
  if (!d3d) return 2;
  BackBufferSize size = o.backBuffer;
  D3DPRESENT_PARAMETERS pp = PresentParameters(window, size, o.fullscreen);
  IDirect3DDevice8* device = nullptr;
  LARGE_INTEGER createStart;
  QueryPerformanceCounter(&createStart);
  const DWORD processing = o.hardwareVertexProcessing ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                      : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  HRESULT hr =
      d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, processing, &pp, &device);
  const double createDeviceUs = MicrosecondsSince(createStart);
  Report("createDevice", "0x%08lX", static_cast<unsigned long>(hr));
  if (FAILED(hr)) return 2;
  // How the device says it processes vertices: what the benchmark compares.
  D3DDEVICE_CREATION_PARAMETERS made = {};
  const bool inHardware = SUCCEEDED(device->GetCreationParameters(&made)) &&
                          (made.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0;
  Report("vertexProcessing", "%s", inHardware ? "hardware" : "software");
  const bool textureScene = o.textureScene && CreateTextureScene(device);
  if (o.textureScene) {
    Report("textureScene", "%d", textureScene ? 1 : 0);
    Report("textureQuad", "%ld,%ld,%ld,%ld", TextureQuad.left, TextureQuad.top, TextureQuad.right,
           TextureQuad.bottom);
  }
  if (countCalls && !DeviceCallsCounted() && !CountDeviceCalls(device)) {
    Report("bench", "cannot count the device's calls");
    return 2;
  }
  std::vector<FrameFigures> figures;
  figures.reserve(o.frames > 0 ? static_cast<size_t>(o.frames) : 0);
  BenchTotals totals;
  totals.createDeviceUs = createDeviceUs;
  totals.libraryLoaded = library != nullptr;
  totals.steadyFrom = o.steadyFrom;
  // The driver threads' run time over the frames after warm-up.
  bool driverWarm = false;
  int warmFrame = 0;
  const ClockMark clocksAtStart = MarkClocks();
  char title[64] = "";
  GetWindowTextA(window, title, sizeof title);
  Report("windowTitle", "%s", title);
  Report("windowProcAfterDevice", "%s", WindowProcOwner(window));
  ReportTagAnchors("tagAnchor", size);

  bool statesHeld = true;
  int frame = 0;
  auto trace = [&](const char* step) {
    if (o.trace) Report("trace", "frame %d %s", frame, step);
  };
  for (; frame < o.frames; ++frame) {
    trace("wait");
    // Before the messages are pumped: the key it posts is handled there.
    const int change = steady ? PlaySteadyChange(frame) : SteadyNothing;
    if (!WaitForClient(sync, frame) || !PumpMessages()) break;
    trace("routine");
    if (bench) totals.gameCore = PlaceBenchThreads(frame, BenchWarmUpFrames);
    LARGE_INTEGER frameStart;
    QueryPerformanceCounter(&frameStart);
    const DeviceCallCounts atStart = DeviceCallsSoFar();
    const LONG allocationsAtStart = LibraryAllocationsSoFar();
    if (frame == o.unloadAt && library) {
      Report("libraryFreed", "%d", FreeLibrary(library) ? 1 : 0);
      library = nullptr;
      Report("libraryMappedAfterUnload", "%d", libraryMapped());
      Report("windowProcAfterUnload", "%s", WindowProcOwner(window));
    }
    for (const NewDevice& next : o.newDevices) {
      if (next.frame != frame) continue;
      ReleaseGameTexture();
      Report("deviceReleased", "%d %lu", frame, static_cast<unsigned long>(device->Release()));
      device = nullptr;
      pp = PresentParameters(window, size, next.fullscreen);
      hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, processing, &pp, &device);
      Report("newDevice", "%d 0x%08lX", frame, static_cast<unsigned long>(hr));
      if (FAILED(hr)) {
        Report("framesRendered", "%d", frame);
        return 2;
      }
      GetWindowTextA(window, title, sizeof title);
      Report("windowTitleAfterNewDevice", "%s", title);
    }
    if (frame == o.resetAt) {
      // The texture lives in the default pool: no reset while it does.
      if (textureScene) ReleaseTextureScene();
      if (o.resetSize.Given()) {
        size = o.resetSize;
        SizeClientArea(window, size);
        ReportTagAnchors("resetTagAnchor", size);
      }
      pp = PresentParameters(window, size);
      Report("resetResult", "0x%08lX", static_cast<unsigned long>(device->Reset(&pp)));
      if (textureScene) CreateTextureScene(device);
    }
    if (!o.withoutHostMemory) CallCountingRoutine(frame);
    if (textureScene) {
      trace("texture scene");
      DrawTextureScene(device);
    }
    trace("scene");
    device->BeginScene();
    DrawScene(device, textureScene);
    trace("end scene");
    FrameFigures f;
    f.change = change;
    ProbeFigures probesBefore;
    ThreadClock clockBefore;
    if (bench) StartProbedCall(&probesBefore, &clockBefore);
    LARGE_INTEGER endSceneStart;
    QueryPerformanceCounter(&endSceneStart);
    const DeviceCallCounts beforeEndScene = DeviceCallsSoFar();
    const LONG allocationsBeforeEndScene = LibraryAllocationsSoFar();
    device->EndScene();
    f.endSceneUs = MicrosecondsSince(endSceneStart);
    if (bench) EndProbedCall(probesBefore, clockBefore, &f);
    // The checks and pictures below are the test's, not the frame's: not timed.
    const double untilChecksUs = MicrosecondsSince(frameStart);
    const DeviceCallCounts afterEndScene = DeviceCallsSoFar();
    f.frame = afterEndScene - atStart;
    f.endScene = afterEndScene - beforeEndScene;
    f.endSceneAllocations = LibraryAllocationsSoFar() - allocationsBeforeEndScene;
    trace("checks");
    // From the third frame on the library has the host's own matrices to put back.
    char mismatches[256];
    if (frame >= 2 && statesHeld && !FinalStatesHold(device, mismatches, sizeof mismatches)) {
      statesHeld = false;
      Report("stateMismatch", "frame %d: %s", frame, mismatches);
    }
    for (const Shot& shot : o.shots) {
      if (shot.frame != frame) continue;
      Picture picture;
      bool ok = ReadBackBuffer(device, &picture) && WritePicture(picture, shot.path.c_str());
      Report("shot", "%d %s %s", frame, ok ? "written" : "failed", shot.path.c_str());
      // Also here: a command may end the game before its own end is reached.
      Report("routineCalls", "%ld", CountingRoutineCalls());
    }
    for (const Shot& shot : o.textureShots) {
      if (shot.frame != frame) continue;
      Picture picture;
      bool ok = ReadTextureScene(device, &picture) && WritePicture(picture, shot.path.c_str());
      Report("textureShot", "%d %s %s", frame, ok ? "written" : "failed", shot.path.c_str());
    }
    if (frame == o.frames - 1) {
      Picture picture;
      if (ReadBackBuffer(device, &picture) && picture.width > ProbeX && picture.height > ProbeY)
        Report("probePixel", "%06X", picture.pixels[ProbeY * picture.width + ProbeX]);
    }
    // Pictures above come from the back buffer before it is presented.
    trace("present");
    LARGE_INTEGER presentStart;
    QueryPerformanceCounter(&presentStart);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    if (bench) {
      f.frameUs = untilChecksUs + MicrosecondsSince(presentStart);
      f.allocations = LibraryAllocationsSoFar() - allocationsAtStart;
      figures.push_back(f);
      if (frame == BenchWarmUpFrames) {
        totals.warmPrivateBytes = PrivateBytes();
        totals.warmLibrary = LibraryMemoryNow(library);
        driverWarm = ReadDriverThreadTimes(&totals.warmDriver);
        warmFrame = frame;
      }
    }
  }
  Report("framesRendered", "%d", frame);
  if (bench) {
    totals.ticksPerUs = TicksPerMicrosecond(clocksAtStart, MarkClocks());
    totals.endLibrary = LibraryMemoryNow(library);
    FILE* file = fopen(o.bench.c_str(), "w");
    const bool driverEnd = driverWarm && ReadDriverThreadTimes(&totals.endDriver);
    totals.driverFrames = driverEnd ? frame - 1 - warmFrame : 0;
    WriteBenchReport(file, figures, totals);
    if (file) fclose(file);
  }
  Report("statesHeld", "%d", statesHeld ? 1 : 0);
  Report("routineCalls", "%ld", CountingRoutineCalls());
  if (sync) sync->gameDone = 1;
  StopSteadyChanges();

  ReleaseTextureScene();
  ReleaseGameTexture();
  Report("deviceReleased", "%d %lu", frame, static_cast<unsigned long>(device->Release()));
  d3d->Release();
  PostMessageA(window, WM_CLOSE, 0, 0);
  while (PumpMessages()) WaitMessage();
  if (sync) UnmapViewOfFile(sync);
  if (syncMapping) CloseHandle(syncMapping);
  return o.exitCode;
}
}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  reportFile = fopen(options.report.c_str(), "w");
  int code = Run(options);
  Report("exitCode", "%d", code);
  if (reportFile) fclose(reportFile);
  reportFile = nullptr;
  return code;
}
