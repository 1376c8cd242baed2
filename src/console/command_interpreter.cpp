#include "console/command_interpreter.h"

#include <string>

#include "console/bindings.h"
#include "console/console_message.h"
#include "console/equals_ignoring_case.h"
#include "console/screenshot.h"
#include "link/chat_log.h"
#include "overlay/overlay_state.h"
#include "platform/process.h"

namespace {

enum class Action { Exit, Bind, Clear, Screenshot, Say, Forward };

struct Command {
  const char* name;
  Action action;
};

// Tested in this order; the first name equal to the typed one decides.
constexpr Command kCommands[] = {
    {"exit", Action::Exit},   {"quit", Action::Exit},         {"bind", Action::Bind},
    {"clear", Action::Clear}, {"kill", Action::Forward},      {"screenshot", Action::Screenshot},
    {"say", Action::Say},     {"me", Action::Forward},        {"msg", Action::Forward},
    {"slap", Action::Forward}, {"motd", Action::Forward},     {"showbw", Action::Forward},
};

constexpr int kNotTyping = 0;
constexpr int kOpeningChatLine = 2;

// Next space-separated token of `cursor`, ended in place; null when none is left.
// Only the space separates: a tab belongs to the token it is in.
char* NextToken(char*& cursor) {
  while (*cursor == ' ') ++cursor;
  if (*cursor == '\0') return nullptr;
  char* start = cursor;
  while (*cursor != '\0' && *cursor != ' ') ++cursor;
  if (*cursor == ' ') *cursor++ = '\0';
  return start;
}

const Command* FindCommand(const char* name) {
  for (const Command& command : kCommands) {
    if (EqualsIgnoringCase(command.name, name)) return &command;
  }
  return nullptr;
}

}  // namespace

bool ExecuteCommand(const char* text, bool silent) {
  if (!text) return false;
  // Tokenising writes NULs, and the caller's line (often the link block's
  // typing line) is not ours to change.
  std::string copy(text);
  char* cursor = copy.data();
  const char* name = NextToken(cursor);
  if (!name) return false;

  const Command* command = FindCommand(name);
  if (!command) {
    if (!silent) PrintConsoleMessage("%s: unknown or unsupported command.", name);
    return false;
  }
  switch (command->action) {
    case Action::Exit:
      exitHostProcess(0);
      return false;  // only reached when a test stands in for the exit
    case Action::Bind: {
      const char* keyText = NextToken(cursor);
      const char* commandText = keyText ? NextToken(cursor) : nullptr;
      RunBindCommand(keyText, commandText, silent);
      return false;
    }
    case Action::Clear:
      ClearChatLog();
      return false;
    case Action::Screenshot:
      RunScreenshotCommand(NextToken(cursor), silent);
      return false;
    case Action::Say:
      if (chatInputMode == kNotTyping) chatInputMode = kOpeningChatLine;
      return false;
    case Action::Forward:
      return true;
  }
  return false;
}
