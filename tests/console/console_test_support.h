// Shared by the console tests: a fresh console (link block, tables, overlay
// state) for every test, the lines it printed, and a scratch working folder.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/bindings.h"
#include "console/key_names.h"
#include "guarded_block.h"
#include "link/chat_log.h"
#include "link/link_block.h"
#include "overlay/overlay_state.h"
#include "platform/process.h"
#include "render_hooks/interception_state.h"

namespace console_test {

inline constexpr char kLogMark[] = "-- before the test --";

inline void ResetConsole() {
  keyShowScores = keyShowPlayers = keyShowChat = keyScreenshot = keySay = nullptr;
  bindings.clear();
  CreateDefaultBindings();
  chatInputMode = 0;
  capturedDevice = nullptr;
  screenWidth = 0;
  screenHeight = 0;
}

inline std::string ChatLine(int k) {
  const char* line = linkBlock->chatLines[k];
  return std::string(line, BoundedLength(line, ChatLineSize));
}

// The messages printed since the mark, oldest first.
inline std::vector<std::string> PrintedSinceMark() {
  std::vector<std::string> printed;
  for (int k = 0; k < ChatLineCount; ++k) {
    std::string line = ChatLine(k);
    if (line == kLogMark) return {printed.rbegin(), printed.rend()};
    printed.push_back(line);
  }
  ADD_FAILURE() << "the log no longer holds its mark: more than nine messages, or cleared";
  return {printed.rbegin(), printed.rend()};
}

inline const char* SlotName(const KeyName* slot) { return slot ? slot->name : "(empty)"; }

// A link block for the chat log and a console as the attach leaves it.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsole();
    PrintToChat(kLogMark);
  }
  void TearDown() override { ResetConsole(); }

  GuardedLinkBlock block;
};

// A fresh folder made the current directory for the life of the object; it and
// the files in it are removed afterwards and the old directory restored.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    previous_ = previous;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int counter = 0;
    path_ = std::string(temp) + "kez-console-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount()) + "-" + std::to_string(++counter);
    if (!CreateDirectoryA(path_.c_str(), nullptr)) ADD_FAILURE() << "cannot make " << path_;
    if (!SetCurrentDirectoryA(path_.c_str())) ADD_FAILURE() << "cannot enter " << path_;
  }
  ~ScratchDirectory() {
    SetCurrentDirectoryA(previous_.c_str());
    RemoveTree(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }

  // Names of the entries in the folder, "." and ".." left out.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      std::string name = found.cFileName;
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
  }

 private:
  static void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string full = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(full);
        } else {
          DeleteFileA(full.c_str());
        }
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
  }

  std::string previous_;
  std::string path_;
};

inline void WriteFileBytes(const std::string& name, const std::string& bytes) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write " << name;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}

// The whole file, or nothing when it cannot be read; `exists` says which.
inline std::string ReadFileBytes(const std::string& name, bool* exists = nullptr) {
  std::string bytes;
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (exists) *exists = file != INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

inline bool FileExists(const std::string& name) {
  return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace console_test
