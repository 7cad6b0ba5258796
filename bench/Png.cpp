/*
 * Reads a frame out of a locked surface, or takes RGBA rows as given, encodes them in memory with
 * libpng and hands the finished bytes to writeFileWhole. Both public functions end in writeImage,
 * so nothing is written until the whole PNG exists.
 */
#include "Png.h"

#include <png.h>

#include <cstdint>
#include <vector>

#include "Files.h"
#include "3dDirDrw.h"
#include "gdi/Raster.h"
#include "gdi/Target.h"

namespace bench {

namespace {

// The PNG of RGB (3 channels) or RGBA (4) rows; false when libpng refuses it.
bool encodePng(int width, int height, const unsigned char* pixels, int channels, std::string* png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // This first pass only measures. The stride of 0 tells libpng that the rows follow each other
  // without padding, as writeFrame lays them out.
  if (!png_image_write_get_memory_size(image, size, 0, pixels, 0, nullptr)) return false;
  png->resize(size);
  if (!png_image_write_to_memory(&image, png->data(), &size, 0, pixels, 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  png->resize(size);
  return true;
}

bool writeImage(const std::string& path, int width, int height, const unsigned char* pixels, int channels,
                std::string* error) {
  std::string png, why;
  if (!encodePng(width, height, pixels, channels, &png)) {
    if (error) *error = "cannot make the PNG " + path;
    return false;
  }
  if (!writeFileWhole(path, png, &why)) {
    if (error) *error = why;
    return false;
  }
  return true;
}

}  // namespace

bool writePngRgba(const std::string& path, int width, int height, const unsigned char* rgba, std::string* error) {
  return writeImage(path, width, height, rgba, 4, error);
}

bool writeFrame(const std::string& path, CDDSurface& surface, std::string* error) {
  void* pixels = surface.Lock();
  if (!pixels) {
    *error = "cannot write " + path + ": the surface could not be locked";
    return false;
  }
  gdi::Target t;
  t.pixels = static_cast<uint8_t*>(pixels);
  t.pitch = surface.GetPitch();
  t.width = int(surface.GetWidth());
  t.height = int(surface.GetHeight());
  DWORD red = 0, green = 0, blue = 0;
  surface.GetColorMasks(&red, &green, &blue);
  // Masks that match no known layout are read as Xrgb8888 rather than refused.
  t.layout = gdi::findLayout(surface.GetColorDepth(), red, green, blue).value_or(gdi::PixelLayout::Xrgb8888);
  CDDPalette* palette = surface.GetPalette();
  gdi::ColorTable table;
  if (palette) {
    palette->GetEntries(0, 256, table.entries);
    t.palette = &table;
    // The entries are copied into `table`, which outlives the loop, so the palette object, which
    // this function has to free, can go now.
    delete palette;
  }
  std::vector<unsigned char> rgb(size_t(t.width) * size_t(t.height) * 3);
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      const COLORREF c = gdi::unmapColor(t, gdi::raster::loadPixel(t, x, y));
      // At width 320 the pixel at x 2, y 1 starts at byte (320 + 2) * 3 = 966.
      unsigned char* p = &rgb[(size_t(y) * size_t(t.width) + size_t(x)) * 3];
      p[0] = GetRValue(c);
      p[1] = GetGValue(c);
      p[2] = GetBValue(c);
    }
  // The pixels are all in `rgb` by now, so the surface is not held during compression and writing.
  surface.Unlock();
  return writeImage(path, t.width, t.height, rgb.data(), 3, error);
}

}  // namespace bench
