/*
 * Points both seams at Win32 through wrappers, because WINAPI's 32-bit calling convention differs
 * from the pointers' default.
 */
#include "platform/process.h"

namespace {
void EndProcess(UINT exitCode) { ExitProcess(exitCode); }
int ShowModalMessage(const char* text, const char* caption) {
  return MessageBoxA(nullptr, text, caption, MB_OK);
}
}  // namespace

ExitProcessSeam exitHostProcess = EndProcess;
MessageBoxSeam showFatalMessage = ShowModalMessage;
