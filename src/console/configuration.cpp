#include "console/configuration.h"

#include <cstdio>

#include "console/bindings.h"
#include "console/command_interpreter.h"

namespace {

constexpr size_t kLineSize = 128;  // a line of up to 127 characters and its NUL
constexpr size_t kLineMaxLength = kLineSize - 1;
constexpr DWORD kReadChunk = 4096;

bool WriteBytes(HANDLE file, const char* bytes, DWORD size) {
  DWORD written = 0;
  return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

struct FileReader {
  HANDLE file;
  unsigned char buffer[kReadChunk];
  DWORD filled = 0;
  DWORD next = 0;
};

// A failed read counts as the end of the file, so reading always comes to an end.
bool NextByte(FileReader& reader, unsigned char& c) {
  if (reader.next == reader.filled) {
    reader.next = 0;
    reader.filled = 0;
    if (!ReadFile(reader.file, reader.buffer, kReadChunk, &reader.filled, nullptr) ||
        reader.filled == 0) {
      return false;
    }
  }
  c = reader.buffer[reader.next++];
  return true;
}

// Reads one line into `line`, always NUL-ended. The file is read in binary, so
// that a stray Ctrl-Z or other binary byte cannot end it early; a carriage
// return right before the line end is dropped, so CR LF and LF files read the
// same. Of a line longer than 127 characters only the first 127 are kept and
// the rest of that line is skipped: it ends up as no command at all rather than
// as a second command the player never wrote. False when the line ended at the
// end of the file.
bool ReadLine(FileReader& reader, char (&line)[kLineSize]) {
  size_t length = 0;
  bool carriageReturnHeld = false;
  auto keep = [&](char c) {
    if (length < kLineMaxLength) line[length++] = c;
  };
  unsigned char c;
  for (;;) {
    if (!NextByte(reader, c)) {
      line[length] = '\0';
      return false;
    }
    if (c == '\n') {
      line[length] = '\0';
      return true;
    }
    if (carriageReturnHeld) keep('\r');  // a lone carriage return is an ordinary byte
    carriageReturnHeld = (c == '\r');
    if (!carriageReturnHeld) keep(static_cast<char>(c));
  }
}

}  // namespace

ConfigurationWriteSeam writeConfigurationBytes = WriteBytes;

// A NUL byte inside a line ends the command there: the interpreter takes the
// line as a C string, and the rest of that line is ignored.
void LoadConfiguration() {
  FileReader reader;
  reader.file = CreateFileA(ConfigFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (reader.file == INVALID_HANDLE_VALUE) return;
  char line[kLineSize];
  bool more = true;
  while (more) {
    more = ReadLine(reader, line);
    ExecuteCommand(line, true);  // what the client would do with a line has no place here
  }
  CloseHandle(reader.file);
}

// The old file is replaced only by a complete new one: a save that fails leaves
// the player's bindings as they were on disk.
void SaveConfiguration() {
  HANDLE file = CreateFileA(ConfigTemporaryFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  bool written = true;
  for (const Binding& row : bindings) {
    const KeyName* key = *row.slot;
    if (!key) continue;
    char line[kLineSize];
    const int length = std::snprintf(line, sizeof(line), "bind %s %s\r\n", key->name, row.command);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(line) ||
        !writeConfigurationBytes(file, line, static_cast<DWORD>(length))) {
      written = false;
      break;
    }
  }
  written = CloseHandle(file) && written;
  if (!written || !MoveFileExA(ConfigTemporaryFileName, ConfigFileName, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(ConfigTemporaryFileName);
  }
}
