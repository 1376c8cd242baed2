// Drives HostWindowProc through a real window: messages go in with
// SendMessageA, typed lines come out at a real client window on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/bindings.h"
#include "console/key_names.h"
#include "device_fixture.h"
#include "guarded_block.h"
#include "input/host_window_proc.h"
#include "link/link_block.h"
#include "overlay/overlay_state.h"
#include "render_hooks/interception_state.h"
#include "text/text_font.h"

namespace {

// One record for each typed-line message that ClientProc receives. The tests read the vector
// without a lock as soon as KeyDown returns, so they rely on the client thread having handled the
// message by then.
struct Announcement {
  LPARAM lParam;
  std::string line;  // prefix and typed text, as the client copied it out
};

std::vector<Announcement> announcements;
std::vector<UINT> passedOn;

LRESULT CALLBACK ClientProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == TypedLineMessage) {
    // The two prefix bytes and the typed text lie next to each other in the block, so one read
    // from the prefix takes in both, as in "> hello".
    const char* line = linkBlock->typingPrefix;
    // The bound ends the read at the block's last byte when the line holds no NUL.
    size_t n = BoundedLength(line, TypingLineCapacity);
    announcements.push_back({lp, std::string(line, n)});
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

// Stands where the game's own window procedure would be. HostWindowProc returns 0 both for hotkeys
// it keeps and for many messages it passes on, so passedOn is what tells the two apart.
LRESULT CALLBACK HostOwnProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= WM_KEYFIRST && m <= WM_KEYLAST) passedOn.push_back(m);
  return DefWindowProcA(w, m, wp, lp);
}

// The client: a top-level window on a thread of its own, as in another process.
class ClientWindowThread {
 public:
  ClientWindowThread() {
    // The thread starts in the constructor's body because thread_ is declared before the other
    // members: started from an initializer list, it could write values that their own initializers
    // then overwrite.
    thread_ = std::thread([this] {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = ClientProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "KezTestClient";
      RegisterClassA(&wc);
      window_ = CreateWindowA("KezTestClient", ClientWindowTitle, WS_OVERLAPPED, 0, 0, 10, 10,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
      threadId_ = GetCurrentThreadId();
      // Set last. The constructor waits for this atomic flag, which also makes the plain writes to
      // window_ and threadId_ visible to the test thread.
      ready_ = true;
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
      // A window can be destroyed only by the thread that created it, so this is done here once
      // WM_QUIT has ended the loop.
      DestroyWindow(window_);
    });
    while (!ready_) Sleep(1);
  }
  // WM_QUIT is posted to the thread rather than the window. The loop still gets it because
  // GetMessageA is called with no window filter, and the join then waits for the window to be
  // gone.
  ~ClientWindowThread() {
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }

 private:
  std::thread thread_;
  std::atomic<bool> ready_{false};
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
};

// The window, device, glyph atlas and client thread are costly, so the whole suite shares them.
// The library's state is global as well, and SetUp puts it back before each test so that no result
// depends on the order of the tests.
class WindowProcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window_ = CreateTestWindow("kez input test", 800, 600);
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.hDeviceWindow = window_;
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device_),
              D3D_OK);
    ASSERT_EQ(textFont.BuildGlyphAtlas(device_), 0);
    client_ = new ClientWindowThread();
  }
  // The reverse of the setup: the client thread is joined first, the font's texture goes before
  // the device that made it, and the window goes last because the device presents to it.
  static void TearDownTestSuite() {
    delete client_;
    textFont.ReleaseTexture();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    DestroyWindow(window_);
  }

  void SetUp() override {
    clientWindow = client_->window();
    // Set before the window is subclassed, so HostWindowProc has somewhere to pass messages from
    // the first one it sees.
    previousWindowProc = HostOwnProc;
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostWindowProc));
    bindings.clear();
    CreateDefaultBindings();
    // Emptied after the default bindings are made, so a test begins with no key in these slots and
    // fills just the ones it needs.
    keyShowScores = keyShowPlayers = keyShowChat = keyScreenshot = keySay = nullptr;
    chatInputMode = 0;
    scoreboardHeld = 0;
    nameTagsShown = 1;
    chatBoxHeight = 0.0f;
    screenWidth = 800;
    screenHeight = 600;
    capturedDevice = nullptr;
    announcements.clear();
    passedOn.clear();
  }

  // The window belongs to the test's own thread, so SendMessageA calls HostWindowProc directly and
  // returns its result. No message loop runs in between, so a key-down brings no WM_CHAR with it
  // and the tests send characters themselves.
  LRESULT Send(UINT message, WPARAM wParam) { return SendMessageA(window_, message, wParam, 0); }
  LRESULT KeyDown(WPARAM vk) { return Send(WM_KEYDOWN, vk); }
  void Type(const std::string& text) {
    // Going through unsigned char keeps a byte such as 0xE9 from being sign-extended into a huge
    // wParam.
    for (unsigned char c : text) Send(WM_CHAR, c);
  }
  // Goes straight to mode 1, where characters are taken. The say key leads to mode 2 instead, in
  // which the next character is dropped.
  void OpenChatLine() {
    chatInputMode = 1;
  }
  std::string Typed() const {
    return std::string(block->typedText, BoundedLength(block->typedText, sizeof(block->typedText)));
  }
  char* Visible() const { return VisibleStartPlace(block->typingVisibleStart); }
  std::string ChatLine0() const {
    return std::string(block->chatLines[0], BoundedLength(block->chatLines[0], ChatLineSize));
  }

  static HWND window_;
  static IDirect3D8* d3d_;
  static IDirect3DDevice8* device_;
  static ClientWindowThread* client_;
  // Not static, so each test gets a new block along with its new fixture object.
  GuardedLinkBlock block;
};

HWND WindowProcTest::window_ = nullptr;
IDirect3D8* WindowProcTest::d3d_ = nullptr;
IDirect3DDevice8* WindowProcTest::device_ = nullptr;
ClientWindowThread* WindowProcTest::client_ = nullptr;

TEST_F(WindowProcTest, EachHotkeySlotActsAndHidesItsKeyFromTheHost) {
  keyShowScores = FindKeyName("F1");
  keyShowPlayers = FindKeyName("F2");
  keyShowChat = FindKeyName("F3");
  keyScreenshot = FindKeyName("F4");
  keySay = FindKeyName("F5");

  EXPECT_EQ(KeyDown(VK_F1), 0);
  EXPECT_EQ(scoreboardHeld, 1);
  EXPECT_EQ(KeyDown(VK_F1), 0);  // auto-repeat keeps it held
  EXPECT_EQ(scoreboardHeld, 1);
  EXPECT_EQ(Send(WM_KEYUP, VK_F1), 0);
  EXPECT_EQ(scoreboardHeld, 0);

  EXPECT_EQ(KeyDown(VK_F2), 0);
  EXPECT_EQ(nameTagsShown, 0);
  // WM_SYSKEYDOWN has to work the slot just as WM_KEYDOWN does: the tags go from 1 to 0 on the
  // first press and back to 1 here.
  EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_F2), 0);
  EXPECT_EQ(nameTagsShown, 1);

  EXPECT_EQ(KeyDown(VK_F4), 0);
  EXPECT_EQ(ChatLine0(), "screenshot failed.");  // no device yet

  EXPECT_EQ(KeyDown(VK_F5), 0);
  EXPECT_EQ(chatInputMode, 2);
  EXPECT_TRUE(passedOn.empty());
  EXPECT_TRUE(announcements.empty());

  EXPECT_EQ(Send(WM_KEYUP, VK_F2), 0);  // key-ups of other keys go on to the host
  EXPECT_EQ(passedOn, std::vector<UINT>{WM_KEYUP});
}

TEST_F(WindowProcTest, ChatBoxKeyTogglesBetweenHiddenAndOpening) {
  keyShowChat = FindKeyName("F3");
  // Heights below 0.02 count as hidden or closing and become 0.02; 0.02 and above count as open
  // and become 0.01. So 0.01 reopens, while 103.52 starts to close. The comparison is exact, so
  // these very float values must be stored.
  struct Case { float before; float after; } cases[] = {
      {0.0f, 0.02f}, {0.01f, 0.02f}, {0.02f, 0.01f}, {103.52f, 0.01f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    chatBoxHeight = c.before;
    KeyDown(VK_F3);
    EXPECT_EQ(chatBoxHeight, c.after);
  }
}

TEST_F(WindowProcTest, FirstMatchingSlotDecidesWhenOneKeyHoldsSeveral) {
  keyShowScores = keyShowPlayers = keySay = FindKeyName("F1");
  KeyDown(VK_F1);
  EXPECT_EQ(scoreboardHeld, 1);
  EXPECT_EQ(nameTagsShown, 1);
  EXPECT_EQ(chatInputMode, 0);
  // With the first slot empty the same key falls through to the next one, and the name tags go
  // from 1 to 0. The say slot still loses.
  keyShowScores = nullptr;
  KeyDown(VK_F1);
  EXPECT_EQ(nameTagsShown, 0);
  EXPECT_EQ(chatInputMode, 0);
}

TEST_F(WindowProcTest, KeysAndCharactersReachTheHostWhileNotTyping) {
  EXPECT_EQ(KeyDown('A'), 0);
  Send(WM_CHAR, 'a');
  Send(WM_SYSCHAR, 'a');
  EXPECT_EQ(passedOn, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_SYSCHAR}));
  EXPECT_EQ(Typed(), "");
}

TEST_F(WindowProcTest, ChatLineReachesTheClientWithItsPrefixAndIsEmptied) {
  OpenChatLine();
  Type("hello");
  // While a line is being typed, key-downs that are kept return 1, unlike the hotkeys, which
  // return 0.
  EXPECT_EQ(KeyDown(VK_RETURN), 1);
  ASSERT_EQ(announcements.size(), 1u);
  // Two prefix bytes, five letters and the NUL make 8.
  EXPECT_EQ(announcements[0].lParam, 8);
  EXPECT_EQ(announcements[0].line, "> hello");
  EXPECT_EQ(Typed(), "");
  EXPECT_EQ(Visible(), block->typedText);
  EXPECT_EQ(chatInputMode, 0);
  EXPECT_EQ(std::string(block->typingPrefix, 2), "> ");

  OpenChatLine();
  KeyDown(VK_RETURN);
  ASSERT_EQ(announcements.size(), 2u);
  // An empty line is announced too: the prefix and the NUL alone give 3.
  EXPECT_EQ(announcements[1].lParam, 3);
}

TEST_F(WindowProcTest, TypingKeepsOnlyWhatFitsAndIsTypable) {
  OpenChatLine();
  // 126 characters and a NUL fill typedText, so the "b" that follows is refused. The announced
  // length is then 2 + 126 + 1 = 129.
  Type(std::string(126, 'a'));
  Type("b");
  EXPECT_EQ(Typed(), std::string(126, 'a'));
  KeyDown(VK_RETURN);
  ASSERT_EQ(announcements.size(), 1u);
  EXPECT_EQ(announcements[0].lParam, 129);

  OpenChatLine();
  // Of these twelve characters only the space, "z" and "A" are kept. Control characters, those
  // from "{" upwards and bytes above 0x7F are dropped.
  Type(std::string("\x1f{|}~\x7f\xe9 z\n\tA", 12));
  EXPECT_EQ(Typed(), " zA");
  EXPECT_EQ(KeyDown(VK_ESCAPE), 1);
  EXPECT_EQ(Typed(), " zA");
  EXPECT_EQ(chatInputMode, 1);
  EXPECT_TRUE(passedOn.empty());
}

TEST_F(WindowProcTest, FirstCharacterAfterOpeningIsDropped) {
  keySay = FindKeyName("t");
  KeyDown('T');
  EXPECT_EQ(chatInputMode, 2);
  Send(WM_CHAR, '\n');  // a line feed is swallowed without ending the opening
  EXPECT_EQ(chatInputMode, 2);
  // The "t" stands for the character that the opening key itself produces. It is dropped and moves
  // the mode from 2 to 1, so "x" is the first one kept.
  Type("tx");
  EXPECT_EQ(Typed(), "x");
  EXPECT_EQ(chatInputMode, 1);
}

TEST_F(WindowProcTest, BackspaceStopsAtThePrefix) {
  OpenChatLine();
  Type("ab");
  // Four presses for two letters: the two extra ones must leave the prefix whole.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(KeyDown(VK_BACK), 1);
  EXPECT_EQ(Typed(), "");
  EXPECT_EQ(std::string(block->typingPrefix, 2), "> ");
}

TEST_F(WindowProcTest, PrefixHoldingANulIsTypedOver) {
  // The line is measured from the prefix's first byte, so a client that has
  // not written its two characters yet finds the typed text in their place.
  block->typingPrefix[0] = '\0';
  // With both bytes zero the line measures 0, so "a" and "b" land in the prefix and "c" in the
  // first byte of typedText. Submitting clears from typedText onwards, which is why "ab" stays
  // behind.
  block->typingPrefix[1] = '\0';
  OpenChatLine();
  Type("abc");
  EXPECT_EQ(std::string(block->typingPrefix, 2), "ab");
  EXPECT_EQ(Typed(), "c");
  KeyDown(VK_RETURN);
  ASSERT_EQ(announcements.size(), 1u);
  EXPECT_EQ(announcements[0].lParam, 4);
  EXPECT_EQ(announcements[0].line, "abc");
  EXPECT_EQ(std::string(block->typingPrefix, 2), "ab");
  EXPECT_EQ(Typed(), "");
}

TEST_F(WindowProcTest, SubmittedCommandsRunAndOnlyClientCommandsAreSent) {
  OpenChatLine();
  Type("/bind f1 showscores");
  KeyDown(VK_RETURN);
  EXPECT_EQ(keyShowScores, FindKeyName("F1"));
  EXPECT_TRUE(announcements.empty());

  OpenChatLine();
  Type("/kill");
  KeyDown(VK_RETURN);
  ASSERT_EQ(announcements.size(), 1u);
  EXPECT_EQ(announcements[0].line, "> /kill");
  EXPECT_EQ(announcements[0].lParam, 8);

  OpenChatLine();
  // A slash alone is neither run as a client command nor sent as chat, so the count stays at 1.
  Type("/");
  KeyDown(VK_RETURN);
  EXPECT_EQ(announcements.size(), 1u);

  OpenChatLine();
  // The slash counts only at the start of the line; here the text goes out as ordinary chat.
  Type("hi /kill");
  KeyDown(VK_RETURN);
  ASSERT_EQ(announcements.size(), 2u);
  EXPECT_EQ(announcements[1].line, "> hi /kill");

  OpenChatLine();
  // A leading "-" also marks a command. This one reopens the line in mode 2 during the very
  // key-down that submitted it.
  Type("-say");
  KeyDown(VK_RETURN);
  EXPECT_EQ(chatInputMode, 2);
  Send(WM_CHAR, '\r');  // Enter's own character is the one dropped
  Type("x");
  EXPECT_EQ(Typed(), "x");
  EXPECT_EQ(announcements.size(), 2u);
}

TEST_F(WindowProcTest, VisibleStartFollowsTextThatOutgrowsTheBox) {
  screenWidth = 200;  // box less 2: 93.2 units
  const double limit = 200 * static_cast<double>(0.4761905f) - 2.0;
  OpenChatLine();
  int moved = 0;
  for (int i = 0; i < 40; ++i) {
    // Taken before the character goes in, so the measurement below covers the new text from the
    // old start. The start must move by one character exactly when that width reaches the limit.
    char* before = Visible();
    Type("W");
    TextExtent extent;
    textFont.MeasureText(before, &extent, 0.0f);
    int step = static_cast<int>(Visible() - before);
    EXPECT_EQ(step, extent.width >= limit ? 1 : 0) << "after " << i + 1 << " characters";
    moved += step;
  }
  ASSERT_GT(moved, 0);
  // Each backspace takes the start back by one, until it is at the first typed character again.
  for (int i = moved; i > 0; --i) {
    KeyDown(VK_BACK);
    EXPECT_EQ(Visible(), block->typedText + i - 1);
  }

  // However far it scrolled, a line starting with "/" runs as a command.
  block->typedText[0] = '\0';
  Type("/bind f2 showplayers" + std::string(60, ' '));
  EXPECT_GT(Visible(), block->typedText);
  KeyDown(VK_RETURN);
  EXPECT_EQ(keyShowPlayers, FindKeyName("F2"));
  EXPECT_EQ(Visible(), block->typedText);
}

TEST_F(WindowProcTest, LineWithoutNulIsTreatedAsFullAndStaysInsideTheBlock) {
  OpenChatLine();
  std::memset(block->typingPrefix, 'q', TypingLineCapacity);  // no NUL up to the block's end
  Type("a");
  EXPECT_EQ(block.bytes()[LinkBlockSize - 1], 'q');
  KeyDown(VK_BACK);  // the last byte of the block becomes the line's end
  EXPECT_EQ(block.bytes()[LinkBlockSize - 1], 0);
  // The backspace above left a NUL in the last byte, so the line is filled again to have none when
  // it is submitted.
  std::memset(block->typingPrefix, 'q', TypingLineCapacity);
  KeyDown(VK_RETURN);
  ASSERT_EQ(announcements.size(), 1u);
  // The announced length counts a NUL; with none the line fills its 129 bytes,
  // and the client is never told to read past them.
  EXPECT_EQ(announcements[0].lParam, 129);
  EXPECT_EQ(announcements[0].line, std::string(TypingLineCapacity, 'q'));
  EXPECT_EQ(Typed(), "");
}

TEST_F(WindowProcTest, VisibleStartOutsideTheTypedTextIsPutBack) {
  // In order: null, a low address, a place inside the prefix, the first byte past the block, and
  // an address near the top of the 32-bit range.
  const uint32_t outside[] = {0, 0x10, VisibleStartValue(block->typingPrefix + 1),
                              VisibleStartValue(reinterpret_cast<char*>(block.bytes()) + LinkBlockSize),
                              0xFFFFFFF0u};
  for (uint32_t address : outside) {
    SCOPED_TRACE(address);
    OpenChatLine();
    block->typingVisibleStart = address;
    Type("a");
    EXPECT_EQ(Visible(), block->typedText);
    // Typing has already put the start right, so it is spoiled again to test backspace on its own.
    // The backspace also removes the "a", leaving an empty line for the next address.
    block->typingVisibleStart = address;
    KeyDown(VK_BACK);
    EXPECT_EQ(Visible(), block->typedText);
  }
}

}  // namespace
