// The binding table: which slot each bindable command's key lives in.
#pragma once
#include <vector>

#include "console/key_names.h"

struct Binding {
  char command[16];       // at most 15 characters
  const KeyName** slot;   // the bound-key slot itself
};

extern std::vector<Binding> bindings;

Binding* FindBinding(const char* text);
void AddBinding(const char* command, const KeyName** slot);
void CreateDefaultBindings();

// The "bind" command: key text and command text may each be null (absent).
void RunBindCommand(const char* keyText, const char* commandText, bool silent);
