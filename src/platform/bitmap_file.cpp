// A Windows bitmap writer for 32-bit (A8R8G8B8, X8R8G8B8) and 16-bit
// (R5G6B5, X1R5G5B5, A1R5G5B5) surfaces, the formats a game's back buffer
// comes in: always written 32 bits per pixel, uncompressed, rows bottom-up,
// the form every bitmap reader takes.
#include "platform/bitmap_file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kTemporarySuffix[] = ".kez-part";
constexpr WORD kBitmapSignature = 0x4D42;  // "BM"
constexpr WORD kBitsPerPixel = 32;
constexpr uint32_t kBytesPerPixel = 4;
constexpr uint32_t kHeadersSize = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
// Keeps the file size, a 32-bit field of the header, well inside its range.
constexpr uint64_t kMaxPixelBytes = 0x7FFFFFFFull - kHeadersSize;

// Bytes per pixel of a format the writer reads; 0 for any other.
uint32_t SourceBytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return 2;
    default:
      return 0;
  }
}

// A field of `bits` bits widened to 8, its top bits repeated below it, so that
// the field's largest value becomes 255.
uint32_t Widen(uint32_t field, int bits) { return (field << (8 - bits)) | (field >> (2 * bits - 8)); }

// One pixel as 0x00RRGGBB.
uint32_t ColourAt(const unsigned char* pixel, D3DFORMAT format) {
  if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
    uint32_t value;
    std::memcpy(&value, pixel, sizeof value);
    return value & 0x00FFFFFFu;
  }
  uint16_t value;
  std::memcpy(&value, pixel, sizeof value);
  if (format == D3DFMT_R5G6B5)
    return Widen(value >> 11, 5) << 16 | Widen((value >> 5) & 0x3F, 6) << 8 | Widen(value & 0x1F, 5);
  return Widen((value >> 10) & 0x1F, 5) << 16 | Widen((value >> 5) & 0x1F, 5) << 8 |
         Widen(value & 0x1F, 5);
}

void PutHeaders(unsigned char* out, uint32_t width, uint32_t height) {
  const uint32_t pixelBytes = width * height * kBytesPerPixel;
  BITMAPFILEHEADER file = {};
  file.bfType = kBitmapSignature;
  file.bfSize = kHeadersSize + pixelBytes;
  file.bfOffBits = kHeadersSize;
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof(BITMAPINFOHEADER);
  info.biWidth = static_cast<LONG>(width);
  info.biHeight = static_cast<LONG>(height);  // positive: bottom row first
  info.biPlanes = 1;
  info.biBitCount = kBitsPerPixel;
  info.biCompression = BI_RGB;
  info.biSizeImage = pixelBytes;
  std::memcpy(out, &file, sizeof(file));
  std::memcpy(out + sizeof(file), &info, sizeof(info));
}

// Copies the locked rows into the file image, last row first. The top byte is
// written 0, the value the format gives its unused byte: a reader that guesses
// at alpha then shows the picture opaque, whatever the surface held there.
void PutPixels(unsigned char* out, const D3DLOCKED_RECT& locked, D3DFORMAT format, uint32_t width,
               uint32_t height) {
  const auto* source = static_cast<const unsigned char*>(locked.pBits);
  const uint32_t step = SourceBytesPerPixel(format);
  for (uint32_t y = 0; y < height; ++y) {
    const unsigned char* row = source + static_cast<size_t>(y) * locked.Pitch;
    unsigned char* target = out + static_cast<size_t>(height - 1 - y) * width * kBytesPerPixel;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t pixel = ColourAt(row + static_cast<size_t>(x) * step, format);
      std::memcpy(target + x * kBytesPerPixel, &pixel, kBytesPerPixel);
    }
  }
}

// Writes `bytes` as the whole of a new file `name`; a file it made but could
// not finish is deleted again.
bool WriteWholeFile(const std::string& name, const std::vector<unsigned char>& bytes) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                               nullptr) &&
                     written == bytes.size();
  const bool closed = CloseHandle(file);
  if (wrote && closed) return true;
  DeleteFileA(name.c_str());
  return false;
}

}  // namespace

HRESULT D3DXSaveSurfaceToFileA(const char* fileName, int format, IDirect3DSurface8* surface,
                               const PALETTEENTRY* /*palette*/, const RECT* rect) {
  if (!fileName || !*fileName || !surface) return D3DERR_INVALIDCALL;
  if (format != D3DXIFF_BMP) return E_FAIL;

  D3DSURFACE_DESC desc;
  if (FAILED(surface->GetDesc(&desc))) return E_FAIL;
  if (SourceBytesPerPixel(desc.Format) == 0) return E_FAIL;
  RECT area = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > area.right ||
        rect->bottom > area.bottom || rect->left >= rect->right || rect->top >= rect->bottom) {
      return D3DERR_INVALIDCALL;
    }
    area = *rect;
  }
  const auto width = static_cast<uint32_t>(area.right - area.left);
  const auto height = static_cast<uint32_t>(area.bottom - area.top);
  if (static_cast<uint64_t>(width) * height * kBytesPerPixel > kMaxPixelBytes) return E_FAIL;

  // The pixels are copied out first so that the surface is locked only briefly.
  std::vector<unsigned char> bytes(kHeadersSize + static_cast<size_t>(width) * height * kBytesPerPixel);
  D3DLOCKED_RECT locked;
  const HRESULT lockResult = surface->LockRect(&locked, &area, D3DLOCK_READONLY);
  if (FAILED(lockResult)) return lockResult;
  PutHeaders(bytes.data(), width, height);
  PutPixels(bytes.data() + kHeadersSize, locked, desc.Format, width, height);
  surface->UnlockRect();

  // Written beside the target and moved over it only when whole, so that a
  // failed write never leaves a cut-short picture under the player's name.
  const std::string temporary = std::string(fileName) + kTemporarySuffix;
  if (!WriteWholeFile(temporary, bytes)) return E_FAIL;
  if (!MoveFileExA(temporary.c_str(), fileName, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(temporary.c_str());
    return E_FAIL;
  }
  return D3D_OK;
}
