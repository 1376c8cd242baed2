#pragma once

// Runs one console line (without its leading "/", "+" or "-"). Returns true
// when the line belongs to the client and is to be handed on to it.
bool ExecuteCommand(const char* text, bool silent);
