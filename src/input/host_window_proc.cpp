// The host window's replacement procedure: hotkeys first, then chat typing.
// The typing line lives in the link block, which the client may have left in
// any state, so every step measures it within its 129 bytes and puts a
// visible start that points outside the typed text back at the text's start.
#include "input/host_window_proc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/command_interpreter.h"
#include "console/key_names.h"
#include "link/link_block.h"
#include "overlay/overlay_state.h"
#include "render_hooks/interception_state.h"
#include "text/text_font.h"

namespace {

constexpr LRESULT kHotkeyTaken = 0;
constexpr LRESULT kTypingTaken = 1;
constexpr WPARAM kEnterKey = 0x0D;
constexpr WPARAM kBackspaceKey = 0x08;
constexpr WPARAM kLineFeed = 0x0A;
constexpr WPARAM kFirstTypable = 32;
constexpr WPARAM kLastTypable = 122;
constexpr size_t kPrefixLength = 2;

bool Matches(const KeyName* slot, WPARAM code) {
  return slot != nullptr && slot->code == code;
}

LRESULT PassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (previousWindowProc == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return CallWindowProcA(previousWindowProc, window, message, wParam, lParam);
}

char* TypedTextStart() { return linkBlock->typedText; }
char* BlockEnd() { return reinterpret_cast<char*>(linkBlock) + LinkBlockSize; }

// The first visible character, put back at the text's start when the stored
// address does not point into the typed text.
char* VisibleStart() {
  char* place = VisibleStartPlace(linkBlock->typingVisibleStart);
  if (!place) {
    linkBlock->typingVisibleStart = VisibleStartValue(TypedTextStart());
    return TypedTextStart();
  }
  return place;
}

void SetVisibleStart(const char* p) { linkBlock->typingVisibleStart = VisibleStartValue(p); }

// The announced length counts the line's NUL. A line the client left without
// one fills all of its storage, and that is all the client is told to read.
void Announce(size_t lineLength) {
  const size_t announced = std::min(lineLength + 1, TypingLineCapacity);
  SendMessageA(clientWindow, TypedLineMessage, 0, static_cast<LPARAM>(announced));
}

void Submit(size_t lineLength) {
  chatInputMode = 0;
  const char first = TypedTextStart()[0];
  if (first == '+' || first == '/' || first == '-') {
    // A private, bounded copy: the client may rewrite the block meanwhile.
    char command[sizeof(LinkBlock::typedText)];
    CopyField(command, TypedTextStart() + 1, sizeof(LinkBlock::typedText) - 1);
    if (ExecuteCommand(command, false)) Announce(lineLength);
  } else {
    Announce(lineLength);
  }
  TypedTextStart()[0] = '\0';
  SetVisibleStart(TypedTextStart());
}

LRESULT KeyDown(HWND window, UINT message, WPARAM code, LPARAM lParam) {
  if (Matches(keyShowScores, code)) {
    scoreboardHeld = 1;
    return kHotkeyTaken;
  }
  if (Matches(keyShowPlayers, code)) {
    nameTagsShown = nameTagsShown == 0 ? 1 : 0;
    return kHotkeyTaken;
  }
  if (Matches(keyShowChat, code)) {
    chatBoxHeight = static_cast<double>(chatBoxHeight) > 0.01 ? ChatBoxHidden : ChatBoxOpening;
    return kHotkeyTaken;
  }
  if (Matches(keyScreenshot, code)) {
    ExecuteCommand("screenshot", false);
    return kHotkeyTaken;
  }
  if (Matches(keySay, code)) {
    ExecuteCommand("say", false);  // never for the client
    return kHotkeyTaken;
  }
  if (chatInputMode == 0 || linkBlock == nullptr) return PassOn(window, message, code, lParam);

  const size_t lineLength = TypingLineLength();
  if (code == kEnterKey) {
    Submit(lineLength);
  } else if (code == kBackspaceKey) {
    if (lineLength > kPrefixLength) TypingLine()[lineLength - 1] = '\0';
    char* visible = VisibleStart();
    if (visible > TypedTextStart()) SetVisibleStart(visible - 1);
  }
  return kTypingTaken;
}

LRESULT KeyUp(HWND window, UINT message, WPARAM code, LPARAM lParam) {
  if (Matches(keyShowScores, code)) {
    scoreboardHeld = 0;
    return kHotkeyTaken;
  }
  return PassOn(window, message, code, lParam);
}

void ScrollToFit() {
  char* visible = VisibleStart();
  TextExtent extent = {};
  const size_t storage = static_cast<size_t>(BlockEnd() - visible);
  if (FAILED(textFont.MeasureText(visible, &extent, 0.0f, storage))) return;
  const double limit = static_cast<double>(screenWidth) * static_cast<double>(ChatBoxWidthRatio) - 2.0;
  if (static_cast<double>(extent.width) >= limit && visible + 1 < BlockEnd()) {
    SetVisibleStart(visible + 1);
  }
}

LRESULT Character(HWND window, UINT message, WPARAM code, LPARAM lParam) {
  if (chatInputMode == 0 || linkBlock == nullptr) return PassOn(window, message, code, lParam);
  if (code == kLineFeed) return kTypingTaken;
  if (chatInputMode == 2) {
    chatInputMode = 1;
    return kTypingTaken;
  }
  const size_t lineLength = TypingLineLength();
  if (code >= kFirstTypable && code <= kLastTypable && lineLength < TypingLineMaxLength) {
    char* line = TypingLine();
    line[lineLength] = static_cast<char>(code);
    line[lineLength + 1] = '\0';
  }
  ScrollToFit();
  return kTypingTaken;
}

}  // namespace

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return KeyDown(window, message, wParam, lParam);
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return KeyUp(window, message, wParam, lParam);
    case WM_CHAR:
      return Character(window, message, wParam, lParam);
    default:
      return PassOn(window, message, wParam, lParam);
  }
}
