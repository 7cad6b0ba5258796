#include "Png.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "3dDirDrw.h"
#include "gdi/Target.h"
#include "gdi/Raster.h"

namespace bench {

namespace {

uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    made = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body.data(), body.size()));
}

}  // namespace

namespace {

bool writeImage(const std::string& path, int width, int height, const unsigned char* pixels, int channels) {
  const size_t row = size_t(width) * size_t(channels);
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), pixels + size_t(y) * row, pixels + size_t(y + 1) * row);
  }
  // A zlib stream of stored blocks, with its Adler-32.
  std::vector<uint8_t> z{0x78, 0x01};
  for (size_t at = 0; at < raw.size() || raw.empty();) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
    if (last) break;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(header, uint32_t(width));
  put32(header, uint32_t(height));
  header.insert(header.end(), {8, uint8_t(channels == 4 ? 6 : 2), 0, 0, 0});
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const unsigned char* rgb) {
  return writeImage(path, width, height, rgb, 3);
}

bool writePngRgba(const std::string& path, int width, int height, const unsigned char* rgba) {
  return writeImage(path, width, height, rgba, 4);
}

bool writeFrame(const std::string& path, CDDSurface& surface) {
  void* pixels = surface.Lock();
  if (!pixels) return false;
  gdi::Target t;
  t.pixels = static_cast<uint8_t*>(pixels);
  t.pitch = surface.GetPitch();
  t.width = int(surface.GetWidth());
  t.height = int(surface.GetHeight());
  t.format = gdi::PixelFormat::forDepth(surface.GetColorDepth());
  CDDPalette* palette = surface.GetPalette();
  gdi::ColorTable table;
  if (palette) {
    palette->GetEntries(0, 256, table.entries);
    t.palette = &table;
    delete palette;
  }
  std::vector<unsigned char> rgb(size_t(t.width) * size_t(t.height) * 3);
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      const COLORREF c = gdi::unmapColor(t, gdi::raster::loadPixel(t, x, y));
      unsigned char* p = &rgb[(size_t(y) * size_t(t.width) + size_t(x)) * 3];
      p[0] = GetRValue(c);
      p[1] = GetGValue(c);
      p[2] = GetBValue(c);
    }
  surface.Unlock();
  return writePng(path, t.width, t.height, rgb.data());
}

}  // namespace bench
