#include "console/bindings.h"

#include <cstdio>
#include <cstring>

#include "console/console_message.h"
#include "console/equals_ignoring_case.h"
#include "link/chat_log.h"

// `bindings` itself is defined with the library's other static object, so that
// it is made before and destroyed after everything that reads it.

namespace {
constexpr size_t kCommandMaxLength = sizeof(Binding::command) - 1;

const Binding* FirstBindingOfKey(const KeyName* key) {
  for (const Binding& row : bindings) {
    if (*row.slot == key) return &row;
  }
  return nullptr;
}
}  // namespace

Binding* FindBinding(const char* text) {
  if (!text) return nullptr;
  for (Binding& row : bindings) {
    if (EqualsIgnoringCase(row.command, text)) return &row;
  }
  return nullptr;
}

void AddBinding(const char* command, const KeyName** slot) {
  Binding row = {};
  std::strncpy(row.command, command, kCommandMaxLength);
  row.command[kCommandMaxLength] = '\0';
  row.slot = slot;
  bindings.push_back(row);
}

void CreateDefaultBindings() {
  AddBinding("showscores", &keyShowScores);
  AddBinding("showplayers", &keyShowPlayers);
  AddBinding("say", &keySay);
  AddBinding("showchat", &keyShowChat);
  AddBinding("screenshot", &keyScreenshot);
}

void RunBindCommand(const char* keyText, const char* commandText, bool silent) {
  if (!keyText) {
    // The one console message a configuration line may print: a bare "bind"
    // in config.cfg is worth telling the player about.
    PrintToChat("bind: insufficient parameters.");
    return;
  }
  const KeyName* key = FindKeyName(keyText);
  if (!key) {
    if (!silent) PrintConsoleMessage("bind: invalid or unrecognized key \"%s\".", keyText);
    return;
  }
  if (!commandText) {
    if (silent) return;
    // The key text found a row, so it is at most 7 characters and the message fits.
    char message[ConsoleMessageSize];
    if (const Binding* row = FirstBindingOfKey(key)) {
      std::snprintf(message, sizeof(message), "bind: \"%s\" is bound to \"%s\".", keyText,
                    row->command);
    } else {
      std::snprintf(message, sizeof(message), "bind: \"%s\" is not bound.", keyText);
    }
    PrintToChat(message);
    return;
  }
  Binding* row = FindBinding(commandText);
  if (!row) {
    if (!silent) PrintConsoleMessage("bind: unbindable command \"%s\".", commandText);
    return;
  }
  *row->slot = key;
}
