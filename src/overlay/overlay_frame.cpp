// The overlay frame: everything the library draws over the game, once per
// frame inside the host's scene, then the host's own EndScene. Later sections
// are drawn over earlier ones: name tags, chat box and lines, typing line,
// centred message, player list.
//
// Everything is placed by the layout size (screenWidth, screenHeight), the
// size of the back buffer the frame draws into.
//
// Everything is drawn inside one text frame (text/text_frame.h): the host's
// state is saved once before the first item and put back once after the last.
//
// The client rewrites the link block at any time, so each busy flag is read
// once per frame and every text is handed to the renderer with the size of the
// field it lives in: a field may hold no NUL or end inside a colour escape.
#include "overlay/overlay_frame.h"

#include <cstdint>
#include <cstring>

#include "link/link_block.h"
#include "overlay/name_tags.h"
#include "overlay/overlay_state.h"
#include "render_hooks/interception_state.h"
#include "render_hooks/layout_size.h"
#include "text/text_font.h"
#include "text/text_frame.h"

namespace {
constexpr float kChatBoxCentreRatio = 0.2631579f;  // of screenWidth
constexpr float kChatLineGap = 5.0f;               // newest line's bottom below chatBoxHeight
constexpr float kChatBoxPad = 10.0f;
constexpr float kChatBoxGrowth = 4.5f;
constexpr uint32_t kChatBoxHeightDivisor = 6;      // the box stops at screenHeight / 6, a whole number
constexpr float kTypingBoxHeight = 20.0f;
constexpr float kTypingTextDrop = 15.0f;           // below chatBoxHeight
constexpr float kMessageWrapWidth = 500.0f;
constexpr float kTextBoxPad = 5.0f;

constexpr D3DCOLOR kChatBoxColour = 0xc8000000;
constexpr D3DCOLOR kChatTextColour = 0xc8ffff00;
constexpr D3DCOLOR kTypingBoxColour = 0xc8018001;
constexpr D3DCOLOR kTypingTextColour = 0xffffffff;
constexpr D3DCOLOR kMessageBoxColour = 0x80000000;
constexpr D3DCOLOR kMessageTextColour = 0xc8ffffff;
constexpr D3DCOLOR kPlayerListBoxColour = 0x8c000000;
constexpr D3DCOLOR kPlayerListTextColour = 0xc8ffff00;

constexpr char kReflowMark = 0x02;
constexpr int32_t kHeldAtOne = 1;  // playerListBusy and tagsBusy hold only at this value

float ChatBoxLimit() { return static_cast<float>(screenHeight / kChatBoxHeightDivisor); }

// After a Reset to a smaller picture, a box taller than it could ever grow
// there (its limit and one more step) is cut to its new limit; after one to a
// larger picture the box simply grows on. A Reset to the same size changes
// nothing. Hidden and unstarted boxes lie below every limit.
void CutChatBoxToItsLimit() {
  const float limit = ChatBoxLimit();
  if (chatBoxHeight >= limit + kChatBoxGrowth) chatBoxHeight = limit;
}

void DrawChat(float chatBoxWidth, float chatBoxCentreX, float chatTextX, float lineY) {
  textFont.DrawRect(chatBoxCentreX, 0.0f, chatBoxWidth, chatBoxHeight, kChatBoxPad,
                    kChatBoxColour);
  if (ReadShared(linkBlock->chatBusy) == 0) {
    for (int i = 0; i < ChatLineCount; ++i) {
      const char* line = linkBlock->chatLines[i];
      TextExtent extent = {0, 0};
      textFont.MeasureText(line, &extent, chatBoxWidth - chatTextX, ChatLineSize);
      lineY -= static_cast<float>(extent.height);
      textFont.DrawScreenText(chatTextX, lineY, kChatTextColour, line, chatBoxWidth, 0,
                              ChatLineSize);
    }
  }
  if (ChatBoxLimit() > chatBoxHeight) chatBoxHeight += kChatBoxGrowth;
}

// The typed text from typingVisibleStart on, and the bytes left to the block's
// end. The address is the library's own, but it lives in shared memory: one
// that does not point into typedText draws from typedText's start instead.
const char* VisibleTypedText(uint32_t visibleStart, size_t* storage) {
  const char* end = reinterpret_cast<const char*>(linkBlock) + LinkBlockSize;
  if (const char* p = VisibleStartPlace(visibleStart)) {
    *storage = static_cast<size_t>(end - p);
    return p;
  }
  *storage = sizeof(linkBlock->typedText);
  return linkBlock->typedText;
}

void DrawTypingLine(float chatBoxWidth, float chatBoxCentreX, float chatTextX) {
  uint32_t visibleStart;
  std::memcpy(&visibleStart, &linkBlock->typingVisibleStart, sizeof visibleStart);
  if (chatInputMode == 0 || visibleStart == 0) return;
  size_t storage = 0;
  const char* text = VisibleTypedText(visibleStart, &storage);
  float top = chatBoxHeight + kChatBoxPad;
  textFont.DrawRect(chatBoxCentreX, top, chatBoxWidth, kTypingBoxHeight, kChatBoxPad,
                    kTypingBoxColour);
  // Its own draw: a keystroke writes the typed text's quads again, not the chat lines' too.
  SetFrameDrawsApart(true);
  textFont.DrawScreenText(chatTextX, chatBoxHeight + kTypingTextDrop, kTypingTextColour, text,
                          0.0f, 0, storage);
  SetFrameDrawsApart(false);
}

void DrawMessage(float centreX, float centreY) {
  if (ReadShared(linkBlock->messageBusy) != 0) return;
  char* message = linkBlock->messageText;
  if (message[0] == kReflowMark)
    textFont.WrapText(message, kMessageWrapWidth, sizeof(linkBlock->messageText));
  if (message[0] != 0)
    textFont.DrawTextBox(centreX, centreY, kTextBoxPad, kMessageBoxColour, kMessageTextColour,
                         message, 0, sizeof(linkBlock->messageText));
}

void DrawPlayerList(float centreX, float centreY) {
  if (scoreboardHeld == 0 || ReadShared(linkBlock->playerListBusy) == kHeldAtOne) return;
  textFont.DrawTextBox(centreX, centreY, kTextBoxPad, kPlayerListBoxColour,
                       kPlayerListTextColour, linkBlock->playerListText, 0,
                       sizeof(linkBlock->playerListText));
}
}  // namespace

HRESULT DrawOverlay(IDirect3DDevice8* device) {
  // Taken when the device is made; read here only when that could not be done.
  if (screenWidth == 0 || screenHeight == 0) TakeLayoutSize(device);

  if (linkBlock) {
    const bool framed = OpenTextFrame(textFont);
    bool pedPresent = LocalPedPresent();
    if (nameTagsShown != 0 && ReadShared(linkBlock->tagsBusy) != kHeldAtOne && pedPresent) {
      InstallSetTransformInterception(device);
      DrawNameTags(device);
    }

    float width = static_cast<float>(screenWidth);
    float chatBoxWidth = width * ChatBoxWidthRatio;
    float chatBoxCentreX = width * kChatBoxCentreRatio;
    float chatTextX = chatBoxCentreX - chatBoxWidth * 0.5f;
    CutChatBoxToItsLimit();
    float lineY = chatBoxHeight + kChatLineGap;

    bool drawChat = true;
    if (chatBoxHeight == 0.0f && pedPresent) chatBoxHeight = ChatBoxOpening;
    else if (chatBoxHeight <= ChatBoxHidden) drawChat = false;
    if (drawChat) DrawChat(chatBoxWidth, chatBoxCentreX, chatTextX, lineY);

    DrawTypingLine(chatBoxWidth, chatBoxCentreX, chatTextX);
    float centreX = width * 0.5f;
    float centreY = static_cast<float>(screenHeight) * 0.5f;
    DrawMessage(centreX, centreY);
    DrawPlayerList(centreX, centreY);
    if (framed) CloseTextFrame();
  }

  EndSceneFn endScene = previousEndScene;
  return endScene ? endScene(device) : E_FAIL;
}
