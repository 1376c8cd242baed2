#include "end_to_end_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

std::string BuildFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n < sizeof path ? n : 0);
  return s.substr(0, s.find_last_of("\\/") + 1);
}

std::string MakeRunFolder(const std::string& name) {
  std::string parent = BuildFolder() + "end_to_end_runs\\";
  CreateDirectoryA(parent.c_str(), nullptr);
  std::string folder = parent + name + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  return folder;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
  fclose(f);
  return true;
}

std::string GameReport::Get(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() ? std::string() : it->second;
}

GameReport ReadGameReport(const std::string& path) {
  GameReport report;
  std::string text;
  if (!ReadWholeFile(path, &text)) return report;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t equals = line.find('=');
    if (equals != std::string::npos)
      report.values.emplace(line.substr(0, equals), line.substr(equals + 1));
    at = end + 1;
  }
  return report;
}

namespace {
uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}
}  // namespace

bool ReadBitmap(const std::string& path, Image* image) {
  std::string b;
  if (!ReadWholeFile(path, &b) || b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t offset = Le32(b, 10);
  const int width = static_cast<int>(Le32(b, 18));
  const int height = static_cast<int>(Le32(b, 22));
  const int bits = static_cast<uint8_t>(b[28]) | (static_cast<uint8_t>(b[29]) << 8);
  if (bits != 24 || width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  if (offset + rowBytes * height > b.size()) return false;
  image->width = width;
  image->height = height;
  image->pixels.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const size_t row = offset + rowBytes * (height - 1 - y);  // bottom-up
    for (int x = 0; x < width; ++x) {
      const size_t at = row + 3 * static_cast<size_t>(x);
      image->pixels[static_cast<size_t>(y) * width + x] =
          (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint8_t>(b[at + 1]) << 8) |
          static_cast<uint8_t>(b[at]);
    }
  }
  return true;
}

int CountPixels(const Image& image, Area area, const ColourTest& test) {
  int count = 0;
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, image.height); ++y)
    for (int x = std::max(area.left, 0); x < std::min(area.right, image.width); ++x)
      if (test(image.At(x, y))) ++count;
  return count;
}

Area AroundPoint(int x, int y, int halfWidth, int halfHeight) {
  return {x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight};
}

namespace {
int R(uint32_t c) { return (c >> 16) & 0xFF; }
int G(uint32_t c) { return (c >> 8) & 0xFF; }
int B(uint32_t c) { return c & 0xFF; }
}  // namespace

// The classes compare channels with each other rather than with fixed values:
// the overlay blends over grey ground, blue sky and purple boxes alike.
bool IsGreenBar(uint32_t c) { return G(c) - std::max(R(c), B(c)) > 60; }
bool IsYellowish(uint32_t c) {
  return std::min(R(c), G(c)) - B(c) > 60 && std::abs(R(c) - G(c)) < 60;
}
bool IsRedBar(uint32_t c) { return R(c) - std::max(G(c), B(c)) > 60; }
bool IsWhite(uint32_t c, int floor) { return R(c) >= floor && G(c) >= floor && B(c) >= floor; }

namespace {
struct BoxSearch {
  DWORD processId;
  std::vector<HWND> boxes;
};

BOOL CALLBACK CollectBox(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<BoxSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[16] = "";
  GetClassNameA(window, className, sizeof className);
  if (owner == search->processId && strcmp(className, "#32770") == 0 && IsWindowVisible(window))
    search->boxes.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM parameter) {
  char className[16] = "";
  GetClassNameA(child, className, sizeof className);
  char text[512] = "";
  if (_stricmp(className, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0) {
    auto* out = reinterpret_cast<std::string*>(parameter);
    if (out->empty()) *out = text;
  }
  return TRUE;
}
}  // namespace

void AnswerMessageBoxes(DWORD processId, std::vector<SeenMessageBox>* seen) {
  static std::set<std::pair<DWORD, HWND>> answered;
  BoxSearch search{processId, {}};
  EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&search));
  for (HWND box : search.boxes) {
    if (answered.count({processId, box})) continue;
    SeenMessageBox shown;
    char caption[256] = "";
    GetWindowTextA(box, caption, sizeof caption);
    shown.caption = caption;
    EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&shown.text));
    if (shown.text.empty()) continue;  // not filled in yet: look again on the next poll
    answered.insert({processId, box});
    seen->push_back(shown);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  }
}

std::string CyanMessage(const std::string& text) {
  const char code[] = {0x01, '\xFF', '\xFF', 0x00, '\xFF'};  // blue, green, red, alpha
  return std::string(code, sizeof code) + text;
}

bool IsCyan(uint32_t c) {
  return ((c >> 16) & 0xFF) < 90 && ((c >> 8) & 0xFF) > 190 && (c & 0xFF) > 190;
}
