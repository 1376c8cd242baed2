/*
 * Fits a reply's argument into the space its format leaves, then formats the message on the stack
 * and hands it to the chat log.
 */
#include "console/console_message.h"

#include <cstdio>
#include <cstring>

#include "link/chat_log.h"

namespace {
constexpr char kEllipsis[] = "...";
constexpr size_t kEllipsisLength = sizeof(kEllipsis) - 1;
constexpr size_t kMaxLength = ConsoleMessageSize - 1;
}  // namespace

void PrintConsoleMessage(const char* format, const char* text) {
  const size_t fixedLength = std::strlen(format) - 2;  // without the "%s"
  // With 33 fixed characters, 94 remain for the text: a longer one keeps its first 91 and gains
  // the three dots.
  const size_t room = fixedLength < kMaxLength ? kMaxLength - fixedLength : 0;
  char shortened[ConsoleMessageSize];
  if (std::strlen(text) > room) {
    const size_t kept = room > kEllipsisLength ? room - kEllipsisLength : 0;
    std::memcpy(shortened, text, kept);
    std::memcpy(shortened + kept, kEllipsis, kEllipsisLength);
    shortened[kept + kEllipsisLength] = '\0';
    text = shortened;
  }
  char message[ConsoleMessageSize];
  std::snprintf(message, sizeof(message), format, text);
  PrintToChat(message);
}
