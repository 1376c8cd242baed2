// The attach sequence's failure paths, run in this test program as the host:
// its own import of Direct3DCreate8 is the one redirected, and its ".bss"
// matches no known build. Each failure must leave the import as it found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attach/attach_sequence.h"
#include "device_fixture.h"
#include "link/link_block.h"
#include "platform/process.h"
#include "render_hooks/interception_state.h"

// The import entry's symbol: 32-bit names carry an underscore and the stdcall
// argument size, 64-bit names neither.
#if defined(_WIN64)
extern "C" void* importedDirect3DCreate8 asm("__imp_Direct3DCreate8");
#else
// The name is bound to the import table's own slot, so reading this variable shows where calls to
// Direct3DCreate8 lead at that moment.
extern "C" void* importedDirect3DCreate8 asm("__imp__Direct3DCreate8@4");
#endif

namespace {

// importWasBack is taken at the moment the message is shown, because a check made after
// AttachToHost returns could not tell whether the import was restored before or after the box.
struct Shown {
  std::string text, caption;
  bool importWasBack;
};
std::vector<Shown> shown;
void* originalImport = nullptr;

// Takes the place of the message box through showFatalMessage, so a failing attach returns at once
// instead of waiting for a click.
int RecordMessage(const char* text, const char* caption) {
  shown.push_back({text, caption, importedDirect3DCreate8 == originalImport});
  return IDOK;
}

class AttachFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    originalImport = importedDirect3DCreate8;
    ASSERT_NE(originalImport, nullptr);
    shown.clear();
    showFatalMessage = RecordMessage;
  }
  // Runs after each test, so every failure path is held to the same end state: import restored,
  // and no block, mapping or client window left in the globals. Removing the test's own window and
  // mapping keeps the next test from finding them.
  void TearDown() override {
    if (clientWindow_) DestroyWindow(clientWindow_);
    if (mapping_) CloseHandle(mapping_);
    EXPECT_EQ(importedDirect3DCreate8, originalImport);
    EXPECT_EQ(previousDirect3DCreate8, nullptr);
    EXPECT_EQ(linkBlock, nullptr);
    EXPECT_EQ(linkMapping, nullptr);
    EXPECT_EQ(clientWindow, nullptr);
  }
  void MakeClientWindow(const char* title) { clientWindow_ = CreateTestWindow(title, 10, 10); }
  void MakeMapping(DWORD size) {
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, LinkMappingName);
    ASSERT_NE(mapping_, nullptr);
  }
  // Text and caption are compared exactly, spelling and capitals included: the caption is "Fatal
  // error!" for link failures but "Fatal Error!" for an unknown build.
  void ExpectOnlyMessage(const char* text, const char* caption) {
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, text);
    EXPECT_EQ(shown[0].caption, caption);
    EXPECT_TRUE(shown[0].importWasBack) << "the import still led into the library while the box was up";
  }

  HWND clientWindow_ = nullptr;
  HANDLE mapping_ = nullptr;
};

TEST_F(AttachFailure, NoClientWindow) {
  // The mapping is there, so only the missing window can cause the failure.
  MakeMapping(8192);
  EXPECT_FALSE(AttachToHost());
  ExpectOnlyMessage("Error intitializing KEZ<->DLL construct!", "Fatal error!");
}

TEST_F(AttachFailure, TitleOffByOneTrailingCharacter) {
  // No mapping exists here either, yet the window's message is the one expected, so the window has
  // to be looked for first.
  MakeClientWindow((std::string(ClientWindowTitle) + "/").c_str());
  EXPECT_FALSE(AttachToHost());
  ExpectOnlyMessage("Error intitializing KEZ<->DLL construct!", "Fatal error!");
}

TEST_F(AttachFailure, NoMapping) {
  MakeClientWindow(ClientWindowTitle);
  EXPECT_FALSE(AttachToHost());
  ExpectOnlyMessage("Error initializing memory!", "Fatal error!");
}

TEST_F(AttachFailure, MappingTooSmallForTheBlock) {
  MakeClientWindow(ClientWindowTitle);
  // The block takes 7808 bytes, more than this single 4096-byte page. The other tests use 8192,
  // the next page multiple, which holds it.
  MakeMapping(4096);
  EXPECT_FALSE(AttachToHost());
  ExpectOnlyMessage("Error initializing memory!", "Fatal error!");
}

TEST_F(AttachFailure, UnknownHostBuildLeavesConfigurationAlone) {
  // Window and mapping are both in order, so the attach gets as far as telling the host's build.
  MakeClientWindow(ClientWindowTitle);
  MakeMapping(8192);
  char folder[MAX_PATH], previous[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, previous);
  GetTempPathA(MAX_PATH, folder);
  std::string dir = std::string(folder) + "kez_attach_test";
  CreateDirectoryA(dir.c_str(), nullptr);
  // The file is named without a path, so the current directory decides which config.cfg is meant.
  // It is put back at the end for the tests that follow.
  SetCurrentDirectoryA(dir.c_str());
  DeleteFileA("config.cfg");
  HANDLE file = CreateFileA("config.cfg", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(file, "bind f1 showscores\r\n", 20, &written, nullptr);
  CloseHandle(file);

  EXPECT_FALSE(AttachToHost());
  ExpectOnlyMessage("Failure detecting version of GTA3.  Aborting...", "Fatal Error!");

  file = CreateFileA("config.cfg", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  char contents[64] = {};
  ReadFile(file, contents, sizeof(contents) - 1, &written, nullptr);
  CloseHandle(file);
  // The lower-case "f1" matters: writing the bindings back would spell it "F1", so even a rewrite
  // with the same meaning would show.
  EXPECT_STREQ(contents, "bind f1 showscores\r\n");
  DeleteFileA("config.cfg");
  SetCurrentDirectoryA(previous);
}

}  // namespace
