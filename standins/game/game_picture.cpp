#include "game_picture.h"

#include <cstdio>
#include <cstring>

bool ReadBackBuffer(IDirect3DDevice8* device, Picture* picture) {
  IDirect3DSurface8* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) return false;
  const bool ok = ReadSurface(device, back, picture);
  back->Release();
  return ok;
}

bool ReadSurface(IDirect3DDevice8* device, IDirect3DSurface8* surface, Picture* picture) {
  D3DSURFACE_DESC desc;
  surface->GetDesc(&desc);
  bool ok = false;
  IDirect3DSurface8* copy = nullptr;
  if ((desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) &&
      SUCCEEDED(device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy))) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->CopyRects(surface, nullptr, 0, copy, nullptr)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      picture->width = desc.Width;
      picture->height = desc.Height;
      picture->pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
      for (UINT y = 0; y < desc.Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
        for (UINT x = 0; x < desc.Width; ++x)
          picture->pixels[static_cast<size_t>(y) * desc.Width + x] = row[x] & 0xFFFFFF;
      }
      copy->UnlockRect();
      ok = true;
    }
    copy->Release();
  }
  return ok;
}

namespace {
void Put32Le(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put32Be(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool WriteBmp(const Picture& p, FILE* f) {
  const uint32_t rowBytes = (p.width * 3 + 3) & ~3u;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32Le(out, 54 + rowBytes * p.height);
  Put32Le(out, 0);
  Put32Le(out, 54);
  Put32Le(out, 40);
  Put32Le(out, p.width);
  Put32Le(out, p.height);  // positive: bottom-up rows
  out.push_back(1); out.push_back(0);   // planes
  out.push_back(24); out.push_back(0);  // bits per pixel
  for (int i = 0; i < 6; ++i) Put32Le(out, 0);
  for (UINT y = p.height; y-- > 0;) {
    for (UINT x = 0; x < p.width; ++x) {
      uint32_t c = p.pixels[static_cast<size_t>(y) * p.width + x];
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c >> 16));
    }
    for (uint32_t pad = p.width * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return fwrite(out.data(), 1, out.size(), f) == out.size();
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  Put32Be(out, static_cast<uint32_t>(body.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  Put32Be(out, Crc32(out.data() + start, out.size() - start));
}

// PNG with the image data in stored (uncompressed) deflate blocks: larger than
// a compressed one, but it needs no compressor.
bool WritePng(const Picture& p, FILE* f) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(p.width * 3 + 1) * p.height);
  for (UINT y = 0; y < p.height; ++y) {
    raw.push_back(0);  // filter: none
    for (UINT x = 0; x < p.width; ++x) {
      uint32_t c = p.pixels[static_cast<size_t>(y) * p.width + x];
      raw.push_back(static_cast<uint8_t>(c >> 16));
      raw.push_back(static_cast<uint8_t>(c >> 8));
      raw.push_back(static_cast<uint8_t>(c));
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  const size_t block = 65535;
  for (size_t at = 0; at < raw.size() || at == 0; at += block) {
    size_t n = raw.size() - at < block ? raw.size() - at : block;
    z.push_back(at + n >= raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    if (raw.empty()) break;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32Be(z, (b << 16) | a);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32Be(header, p.width);
  Put32Be(header, p.height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", z);
  PutChunk(out, "IEND", {});
  return fwrite(out.data(), 1, out.size(), f) == out.size();
}
}  // namespace

bool WritePicture(const Picture& picture, const char* path) {
  if (picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) return false;
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  size_t length = strlen(path);
  bool png = length >= 4 && _stricmp(path + length - 4, ".png") == 0;
  bool ok = png ? WritePng(picture, f) : WriteBmp(picture, f);
  return fclose(f) == 0 && ok;
}
