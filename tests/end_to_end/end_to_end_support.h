// Helpers for the end-to-end tests: each test runs a stand-in game as its own
// process under the in-process stand-in client, then reads what the game
// reported, the pictures it wrote and the files the library left behind.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

std::string BuildFolder();  // where kez.dll, the stand-ins and this program lie
// A fresh folder for one run under the build folder, emptied of earlier results.
std::string MakeRunFolder(const std::string& name);

bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool ReadWholeFile(const std::string& path, std::string* bytes);

// The game's report: "name=value" lines; a name may repeat.
struct GameReport {
  std::multimap<std::string, std::string> values;
  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::string Get(const std::string& name) const;  // first value, or "" when absent
};
GameReport ReadGameReport(const std::string& path);

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
bool ReadBitmap(const std::string& path, Image* image);

struct Area {
  int left, top, right, bottom;  // right and bottom excluded; clipped to the image
};
using ColourTest = std::function<bool(uint32_t)>;
int CountPixels(const Image& image, Area area, const ColourTest& test);
Area AroundPoint(int x, int y, int halfWidth, int halfHeight);

// Colour classes of the overlay's items, after blending over the scene.
bool IsGreenBar(uint32_t c);
bool IsYellowish(uint32_t c);  // yellow bar, chat lines and player list
bool IsRedBar(uint32_t c);
bool IsWhite(uint32_t c, int floor);
// A centred message that draws in cyan, through a colour code whose red byte
// is 0, and the test for its pixels.
std::string CyanMessage(const std::string& text);
bool IsCyan(uint32_t c);

// The modal boxes the game process showed while the client waited: text and caption.
struct SeenMessageBox {
  std::string text;
  std::string caption;
};
// Answers every message box of process `processId` with OK and records it.
void AnswerMessageBoxes(DWORD processId, std::vector<SeenMessageBox>* seen);
