/*
 * Plays a repeatable script of key presses and chat lines, worked out from the frame number alone.
 * StartSteadyChanges must succeed first; until then PlaySteadyChange does nothing.
 * PlaySteadyChange asks SteadyChangeAt what is due, then posts window messages or writes to the
 * mapped link block.
 */
#include "game_steady.h"

#include "../client/scenario_text.h"
#include "../client/standin_client.h"

namespace {
HWND keyWindow = nullptr;
HANDLE linkMapping = nullptr;
LinkBlock* block = nullptr;
// Negative means no script, and SteadyChangeAt then finds nothing to do.
int firstFrame = -1;

// Letters only: a typed space draws nothing, and its frame would change no vertex.
const char typedCharacters[] = "abcdefghijklmnopqrstuvwxyz";
}  // namespace

int SteadyChangeAt(int frame, int from) {
  if (from < 0 || frame < from) return SteadyNothing;
  const int step = frame - from;
  if (step % SteadyChatLineEvery == SteadyChatLineFrame) return SteadyChatLine;
  if (step % SteadyKeyEvery != 0) return SteadyNothing;
  const int key = step / SteadyKeyEvery;
  // Keys 0 to 59 type and 60 to 119 erase, so the first backspace comes at step 240 and typing
  // resumes at step 480.
  return key % (2 * SteadyTypedGrowth) < SteadyTypedGrowth ? SteadyCharacter : SteadyBackspace;
}

char SteadyCharacterOf(int key) {
  // The terminator is left out of the count, so key 26 is 'a' again.
  return typedCharacters[key % (sizeof typedCharacters - 1)];
}

std::string SteadyChatLineText(int line) { return TypicalChatLine(SteadyFirstSpeaker + line); }

bool StartSteadyChanges(HWND window, int from) {
  // A restart first gives back the earlier view and handle.
  StopSteadyChanges();
  linkMapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, KEZ_LINK_MAPPING_NAME);
  if (!linkMapping) return false;
  block = static_cast<LinkBlock*>(
      MapViewOfFile(linkMapping, FILE_MAP_ALL_ACCESS, 0, 0, KEZ_LINK_BLOCK_SIZE));
  if (!block) {
    StopSteadyChanges();
    return false;
  }
  keyWindow = window;
  firstFrame = from;
  return true;
}

int PlaySteadyChange(int frame) {
  if (!block) return SteadyNothing;
  const int change = SteadyChangeAt(frame, firstFrame);
  const int step = frame - firstFrame;
  if (change & SteadyCharacter) {
    const char c = SteadyCharacterOf(step / SteadyKeyEvery);
    PostMessageA(keyWindow, WM_CHAR, static_cast<unsigned char>(c), 1);
  }
  if (change & SteadyBackspace) {
    PostMessageA(keyWindow, WM_KEYDOWN, VK_BACK, 1);
    // Previous key state down and transition bits set, as the system posts it.
    PostMessageA(keyWindow, WM_KEYUP, VK_BACK, static_cast<LPARAM>(0xC0000001u));
  }
  if (change & SteadyChatLine) AddChatLine(block, SteadyChatLineText(step / SteadyChatLineEvery));
  return change;
}

void StopSteadyChanges() {
  if (block) UnmapViewOfFile(block);
  if (linkMapping) CloseHandle(linkMapping);
  block = nullptr;
  linkMapping = nullptr;
  keyWindow = nullptr;
  firstFrame = -1;
}
