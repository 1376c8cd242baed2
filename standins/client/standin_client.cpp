/*
 * Keeps one shared link block and one top-level window, fills the block with scenarios, collects
 * the lines typed in the game, and runs a game process against a script of window messages. Block,
 * window and typed lines are state of the whole process, so there is one client at a time:
 * OpenClient comes first, CloseClient last. A typed line reaches the client as a window message,
 * so it is recorded only while this thread handles messages, as RunGame does on each poll. RunGame
 * keeps step with the game through a second shared mapping, which carries the game's current frame
 * and window one way and the frame to hold at the other way.
 */
#include "standin_client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../sync/standin_sync.h"

namespace {
HANDLE linkMappingHandle = nullptr;
LinkBlock* block = nullptr;
HWND window = nullptr;
std::string typedLogPath;
std::vector<TypedLine> typedLines;

// One plain 32-bit store: the library reads the flags from another process.
void SetBusy(int32_t& flag, int32_t value) { *static_cast<volatile int32_t*>(&flag) = value; }

// Copies `text` into a field and always ends it inside the field.
void CopyInto(char* field, size_t size, const std::string& text) {
  // `size` must be at least 1, or size - 1 wraps round. A 150-byte field takes 149 characters of a
  // longer text and a zero; "abc" is followed by 147 zeros, so nothing of an earlier, longer text
  // stays behind.
  size_t n = std::min(text.size(), size - 1);
  memcpy(field, text.data(), n);
  memset(field + n, 0, size - n);
}

void RecordTypedLine(LPARAM lParam) {
  if (!block) return;
  // The line is read during the message: the library empties it afterwards.
  const char* line = reinterpret_cast<const char*>(block) + KEZ_TYPING_LINE_OFFSET;
  // strnlen stops at the field's size, so a line that fills the field without a closing zero is
  // still read inside it.
  TypedLine typed{lParam, std::string(line, strnlen(line, KEZ_TYPING_LINE_SIZE))};
  typedLines.push_back(typed);
  if (!typedLogPath.empty()) {
    if (FILE* f = fopen(typedLogPath.c_str(), "a")) {
      fprintf(f, "lParam=%ld line=%s\n", static_cast<long>(lParam), typed.line.c_str());
      fclose(f);
    }
  }
  // A chat line goes to every player and comes back into the chat box; the
  // client's own commands do not.
  const std::string text = typed.line.size() > 2 ? typed.line.substr(2) : std::string();
  // The two characters cut off are the typing prefix: "> gg" comes back as "Me: gg", while ">
  // /help" ends here, already recorded and logged.
  if (text.empty() || text[0] == '/' || text[0] == '+' || text[0] == '-') return;
  AddChatLine(block, "Me: " + text);
}

// Runs on the thread that created the window, and only while that thread handles messages; a
// sender using SendMessage from the game waits until then.
LRESULT CALLBACK ClientWindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == KEZ_TYPED_LINE_MESSAGE) {
    RecordTypedLine(lParam);
    return 0;
  }
  return DefWindowProcA(w, message, wParam, lParam);
}

void PumpClientMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Whether the process runs as a 32-bit program on 64-bit Windows.
bool RunsUnderWow64(HANDLE process) {
  BOOL wow64 = FALSE;
  return IsWow64Process(process, &wow64) && wow64;
}

// Runs LoadLibraryA(library) on a new thread of the suspended game and waits
// for it, handling the client's messages and `idle` meanwhile: the library's
// attach runs on that thread and may show a box. kernel32 lies at the same
// address in every process of one architecture, so this process's LoadLibraryA
// is the game's; a game of the other architecture is refused.
void LoadLibraryIntoGame(const PROCESS_INFORMATION& game, const std::string& library,
                         const std::function<void(DWORD)>& idle, GameOutcome* outcome) {
  // After a refusal both load results stay false, and RunGame still resumes the game, which then
  // runs without the library.
  if (RunsUnderWow64(game.hProcess) != RunsUnderWow64(GetCurrentProcess())) return;
  const auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
  // The path has to lie in the game's own memory, since the new thread cannot read this process's;
  // the extra byte is the closing zero.
  void* path = VirtualAllocEx(game.hProcess, nullptr, library.size() + 1,
                              MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!loadLibrary || !path) return;
  HANDLE thread = nullptr;
  if (WriteProcessMemory(game.hProcess, path, library.c_str(), library.size() + 1, nullptr))
    thread = CreateRemoteThread(game.hProcess, nullptr, 0, loadLibrary, path, 0, nullptr);
  if (thread) {
    // Ends only when the thread does. New messages and the 10 ms limit give other results, which
    // lead into the body for another round of polling.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 10, QS_ALLINPUT) != WAIT_OBJECT_0) {
      PumpClientMessages();
      if (idle) idle(game.dwProcessId);
    }
    // The thread's exit code is the module handle's low 32 bits: never 0 for a loaded module.
    DWORD module = 0;
    outcome->loadThreadReturned = GetExitCodeThread(thread, &module) != 0;
    outcome->libraryLoaded = outcome->loadThreadReturned && module != 0;
    CloseHandle(thread);
  }
  // Freed only after the wait above, because LoadLibraryA reads the path from this memory.
  VirtualFreeEx(game.hProcess, path, 0, MEM_RELEASE);
}
}  // namespace

void AddKeyDown(KeyScript& script, int frame, UINT virtualKey) {
  script.push_back({frame, WM_KEYDOWN, virtualKey, 1});
}

void AddKeyUp(KeyScript& script, int frame, UINT virtualKey) {
  // Previous key state down and transition bits set, as the system posts it.
  script.push_back({frame, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u)});
}

void AddKeyPress(KeyScript& script, int frame, UINT virtualKey, char character) {
  AddKeyDown(script, frame, virtualKey);
  // The cast keeps characters above 127 positive: 0xE9 is sent as 233, not sign-extended to a huge
  // wParam.
  if (character) script.push_back({frame, WM_CHAR, static_cast<unsigned char>(character), 1});
  AddKeyUp(script, frame, virtualKey);
}

void AddCharacters(KeyScript& script, int frame, const char* text) {
  for (const char* c = text; *c; ++c)
    script.push_back({frame, WM_CHAR, static_cast<unsigned char>(*c), 1});
}

bool OpenClient(const ClientOptions& options) {
  typedLogPath = options.typedLogPath;
  // Cleared here and not in CloseClient, so a session's lines can still be read after it is
  // closed.
  typedLines.clear();
  if (options.createMapping) {
    linkMappingHandle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           KEZ_LINK_BLOCK_SIZE, KEZ_LINK_MAPPING_NAME);
    if (!linkMappingHandle) return false;
    block = static_cast<LinkBlock*>(
        MapViewOfFile(linkMappingHandle, FILE_MAP_ALL_ACCESS, 0, 0, KEZ_LINK_BLOCK_SIZE));
    if (!block) return false;
    // If another process already holds a mapping of this name, CreateFileMappingA opens that one,
    // so its old contents are cleared here.
    memset(block, 0, KEZ_LINK_BLOCK_SIZE);
  }
  if (options.createWindow) {
    // The static initializer registers the class once per process; a later OpenClient reuses it.
    static ATOM atom = [] {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = ClientWindowProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "KezStandInClient";
      return RegisterClassA(&wc);
    }();
    (void)atom;
    window = CreateWindowA("KezStandInClient", options.windowTitle.c_str(), WS_OVERLAPPEDWINDOW,
                           0, 0, 320, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return false;
  }
  return true;
}

void CloseClient() {
  // The window goes before the block it reads from. The pointers are nulled afterwards, so a
  // second call does nothing.
  if (window) DestroyWindow(window);
  if (block) UnmapViewOfFile(block);
  if (linkMappingHandle) CloseHandle(linkMappingHandle);
  window = nullptr;
  block = nullptr;
  linkMappingHandle = nullptr;
}

LinkBlock* ClientLinkBlock() { return block; }
HWND ClientWindow() { return window; }
const std::vector<TypedLine>& TypedLines() { return typedLines; }

Scenario DemoScenario() {
  Scenario s;
  s.playerList =
      "Player\tScore\tPing\n"
      "Alice\t12\t48\n"
      "Bob\t7\t95\n"
      "Carol\t3\t120\n"
      "Dave\t0\t310";
  s.message = "Welcome to KEZ on Hollowmere - first to 20 frags wins the round!";
  s.tags = {{1, "Alice"}, {2, "Bob"}, {3, "Carol"}, {4, "Dave"}, {5, "Nobody"}};
  s.chatLines = {"Bob: nice shot!", "Alice: hello everyone", "* Carol has joined the game"};
  return s;
}

void WriteScenario(LinkBlock* b, const Scenario& s) {
  if (!b) return;
  // Each section is marked busy, written and freed on its own, so a reader that heeds the flags
  // never takes a half-written section and waits for one section at most.
  SetBusy(b->playerListBusy, KEZ_BUSY);
  CopyInto(b->playerListText, sizeof b->playerListText, s.playerList);
  SetBusy(b->playerListBusy, KEZ_FREE);

  SetBusy(b->messageBusy, KEZ_BUSY);
  CopyInto(b->messageText, sizeof b->messageText, s.message);
  SetBusy(b->messageBusy, KEZ_FREE);

  SetBusy(b->tagsBusy, KEZ_BUSY);
  size_t n = std::min<size_t>(s.tags.size(), KEZ_TAG_RECORD_COUNT);
  for (size_t i = 0; i < n; ++i) {
    b->tagRecords[i].playerIndex = s.tags[i].first;
    CopyInto(b->tagRecords[i].name, sizeof b->tagRecords[i].name, s.tags[i].second);
  }
  // With 8 tags, record 8 gets the end mark and later records keep their old contents. A full list
  // has no room for a mark and gets none.
  if (n < KEZ_TAG_RECORD_COUNT) b->tagRecords[n].playerIndex = KEZ_TAG_LIST_END;
  SetBusy(b->tagsBusy, KEZ_FREE);

  SetBusy(b->chatBusy, KEZ_BUSY);
  memset(b->chatLines, 0, sizeof b->chatLines);
  for (size_t i = 0; i < s.chatLines.size() && i < KEZ_CHAT_LINE_COUNT; ++i)
    CopyInto(b->chatLines[i], KEZ_CHAT_LINE_SIZE, s.chatLines[i]);
  SetBusy(b->chatBusy, KEZ_FREE);

  b->typingPrefix[0] = s.prefix[0];
  b->typingPrefix[1] = s.prefix[1];
}

void AddChatLine(LinkBlock* b, const std::string& line) {
  if (!b) return;
  SetBusy(b->chatBusy, KEZ_BUSY);
  memmove(b->chatLines[1], b->chatLines[0], KEZ_CHAT_LINE_SIZE * (KEZ_CHAT_LINE_COUNT - 1));
  CopyInto(b->chatLines[0], KEZ_CHAT_LINE_SIZE, line);
  SetBusy(b->chatBusy, KEZ_FREE);
}

GameOutcome RunGame(const GameLaunch& launch, const KeyScript& script,
                    const std::function<void(DWORD)>& idle) {
  GameOutcome outcome;
  KeyScript steps = script;
  // Stable, so steps of one frame keep the order they were added in: key down, character, key up.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const ScriptStep& a, const ScriptStep& b) { return a.frame < b.frame; });

  HANDLE syncMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          sizeof(StandinSync), StandinSyncName);
  auto* sync = syncMapping ? static_cast<StandinSync*>(MapViewOfFile(
                                 syncMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(StandinSync)))
                           : nullptr;
  if (!sync) {
    if (syncMapping) CloseHandle(syncMapping);
    return outcome;
  }
  // Set before the game starts, so the first hold is already in place. Frame -1 and window 0 keep
  // the loop below from posting until the game has filled in both.
  sync->holdFrame = steps.empty() ? NoHold : steps.front().frame;
  sync->gameFrame = -1;
  sync->gameWindow = 0;
  sync->gameDone = 0;

  std::string commandLine = Quoted(launch.program) + " " + launch.arguments;
  std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back('\0');
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  const bool loadLibrary = !launch.libraryToLoad.empty();
  if (CreateProcessA(launch.program.c_str(), mutableLine.data(), nullptr, nullptr, FALSE,
                     loadLibrary ? CREATE_SUSPENDED : 0, nullptr,
                     launch.workingDirectory.empty() ? nullptr : launch.workingDirectory.c_str(),
                     &si, &pi)) {
    outcome.started = true;
    outcome.processId = pi.dwProcessId;
    if (loadLibrary) {
      LoadLibraryIntoGame(pi, launch.libraryToLoad, idle, &outcome);
      // Resumed whether or not the library loaded; otherwise the game would stay suspended until
      // the timeout.
      ResumeThread(pi.hThread);
    }
    // Counted from here, so time spent loading the library does not use up timeoutMs.
    const ULONGLONG deadline = GetTickCount64() + launch.timeoutMs;
    size_t next = 0;
    for (;;) {
      PumpClientMessages();
      if (idle) idle(pi.dwProcessId);
      if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
        outcome.finished = true;
        break;
      }
      // With the demo script the game holds at frame 2, gets 31 messages (three for the T key, 28
      // characters), and the hold moves to 3. After that frame's F1 it becomes NoHold and the game
      // runs freely.
      if (next < steps.size() && sync->gameFrame == steps[next].frame && sync->gameWindow) {
        HWND game = reinterpret_cast<HWND>(static_cast<LONG_PTR>(sync->gameWindow));
        const int frame = steps[next].frame;
        for (; next < steps.size() && steps[next].frame == frame; ++next)
          PostMessageA(game, steps[next].message, steps[next].wParam, steps[next].lParam);
        // Released only now: the game handles everything posted before it renders.
        sync->holdFrame = next < steps.size() ? steps[next].frame : NoHold;
      }
      if (GetTickCount64() > deadline) {
        TerminateProcess(pi.hProcess, 255);
        // Termination is not immediate; the wait lets the exit code below be the final 255 and not
        // "still active". `finished` stays false, which tells this end from the game's own.
        WaitForSingleObject(pi.hProcess, 5000);
        break;
      }
      MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 10, QS_ALLINPUT);
    }
    GetExitCodeProcess(pi.hProcess, &outcome.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  UnmapViewOfFile(sync);
  CloseHandle(syncMapping);
  return outcome;
}
