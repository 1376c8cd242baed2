#include "render_hooks/host_window_subclass.h"

#include <array>
#include <cstring>

#include "input/host_window_proc.h"
#include "render_hooks/interception_state.h"

namespace {
// The host window's title, kept shifted so it does not sit in the image as plain text.
constexpr unsigned char kTitleShift = 0x2B;
constexpr size_t kTitleLength = 8;

constexpr std::array<unsigned char, kTitleLength + 1> EncodeTitle(const char (&title)[kTitleLength + 1]) {
  std::array<unsigned char, kTitleLength + 1> encoded{};
  for (size_t i = 0; i < kTitleLength; ++i) {
    encoded[i] = static_cast<unsigned char>(static_cast<unsigned char>(title[i]) + kTitleShift);
  }
  return encoded;
}

constexpr auto kEncodedTitle = EncodeTitle("GTA3:KEZ");

WNDPROC CurrentProcedure(HWND window) {
  return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
}
}  // namespace

void SubclassHostWindow(HWND window) {
  if (window == nullptr) return;
  if (window == subclassedWindow && IsWindow(window)) {
    // Still in the chain, unless the window's own procedure was put back over ours.
    if (previousWindowProc == nullptr || CurrentProcedure(window) != previousWindowProc) return;
  } else if (!LeaveHostWindow()) {
    return;
  }
  const LONG_PTR replaced =
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostWindowProc));
  if (replaced == 0) return;
  subclassedWindow = window;
  KeepPrevious(previousWindowProc, reinterpret_cast<void*>(replaced),
               reinterpret_cast<const void*>(&HostWindowProc));
}

bool LeaveHostWindow() {
  HWND window = subclassedWindow;
  if (window == nullptr || !IsWindow(window)) {
    subclassedWindow = nullptr;
    return true;
  }
  if (CurrentProcedure(window) != &HostWindowProc || previousWindowProc == nullptr) return false;
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousWindowProc));
  subclassedWindow = nullptr;
  return true;
}

void SetHostTitle(HWND window) {
  char title[kTitleLength + 1];
  std::memcpy(title, kEncodedTitle.data(), sizeof(title));
  // The length is taken again after each byte: a byte that decodes to NUL ends the title.
  for (size_t i = 0; i < std::strlen(title); ++i) {
    title[i] = static_cast<char>(static_cast<unsigned char>(title[i]) - kTitleShift);
  }
  // SetWindowTextA would send WM_SETTEXT through every procedure in the chain;
  // the default procedure is what stores and draws a caption.
  DefWindowProcA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title));
}
