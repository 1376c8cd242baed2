// The stand-in client: what the KEZ client does for the library, and no more.
// It creates the link block and its top-level window before it starts the
// game (and, when asked, loads kez.dll into the suspended game as a real
// client does), fills the block's sections under their busy flags, takes the typed
// line out of the block when message 5943 arrives, and plays keys into the
// game window at chosen frames. Used by kez_client.exe and, in-process, by the
// end-to-end tests. Written against kez/link_block.h alone, as a real client is.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "kez/link_block.h"

struct ClientOptions {
  bool createWindow = true;
  bool createMapping = true;
  std::string windowTitle = KEZ_CLIENT_WINDOW_TITLE;
  std::string typedLogPath;  // file that each submitted line is appended to; empty: none
};

// One window message for the game window, sent once the game holds before `frame`.
struct ScriptStep {
  int frame;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
using KeyScript = std::vector<ScriptStep>;

void AddKeyDown(KeyScript& script, int frame, UINT virtualKey);
void AddKeyUp(KeyScript& script, int frame, UINT virtualKey);
// Key down, the character the key types (none when 0), key up.
void AddKeyPress(KeyScript& script, int frame, UINT virtualKey, char character);
void AddCharacters(KeyScript& script, int frame, const char* text);

struct TypedLine {
  LPARAM lParam;     // as the library sent it
  std::string line;  // typingLine as the block held it during the message
};

struct GameLaunch {
  std::string program;           // full path of a stand-in game
  std::string arguments;         // its command line after the program
  std::string workingDirectory;  // where config.cfg is read and written
  DWORD timeoutMs = 3 * 60 * 1000;  // a game runs its frames in seconds; room for emulation
  // Full path of kez.dll to load into the game as a real client does: the game
  // starts suspended, a thread the client creates in it runs LoadLibraryA with
  // this path, and the game resumes once that thread has returned. Empty: the
  // game is started plainly (the stand-in game then loads the library itself
  // unless told --no-dll). The game must be of the client's own architecture.
  std::string libraryToLoad;
};

struct GameOutcome {
  bool started = false;
  bool finished = false;  // false: stopped at the timeout
  DWORD exitCode = 0;
  DWORD processId = 0;
  // With libraryToLoad: the remote LoadLibraryA returned, and returned a module.
  bool loadThreadReturned = false;
  bool libraryLoaded = false;
};

bool OpenClient(const ClientOptions& options);
void CloseClient();
LinkBlock* ClientLinkBlock();  // null without a mapping
HWND ClientWindow();
const std::vector<TypedLine>& TypedLines();

// Fills the player list, message, tag records, chat lines and typing prefix.
struct Scenario {
  std::string playerList;
  std::string message;
  std::vector<std::pair<int, std::string>> tags;  // player row, name
  std::vector<std::string> chatLines;             // newest first
  char prefix[2] = {'>', ' '};
};
Scenario DemoScenario();
void WriteScenario(LinkBlock* block, const Scenario& scenario);
// Puts a line into the chat log as newest, under chatBusy.
void AddChatLine(LinkBlock* block, const std::string& line);

// Starts the game, plays the script frame by frame while handling the
// client's messages, and returns when the game has ended or the timeout has
// passed (the game is then ended). `idle` runs between polls with the game's
// process id, e.g. to answer message boxes.
GameOutcome RunGame(const GameLaunch& launch, const KeyScript& script,
                    const std::function<void(DWORD processId)>& idle = {});
