// Writes the application icon for the desktop: PNGs of 16, 32 and 48 pixels and a scalable SVG,
// all from the program's own icon 128 (its pictures of 16 and 32 pixels).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Png.h"
#include "user/Resources.h"

namespace {

const user::IconImage* imageOf(int size) {
  const std::vector<user::IconImage>* icon = user::findIcon(128);
  if (!icon) return nullptr;
  for (const auto& i : *icon)
    if (i.width == size) return &i;
  return nullptr;
}

// The image resampled to size x size by area: each pixel of the result is the average of the part
// of the source it covers, weighted by how much of it, in premultiplied alpha so that transparent
// pixels lend no colour to their neighbours. At the source's own size it is an exact copy.
bool writeResampled(const std::string& path, const user::IconImage& image, int size) {
  const int from = image.width;
  // In units of 1/(from * size) of the picture, a source pixel spans `size` units and a result
  // pixel `from`; the overlap of the two along one axis is a whole number of units.
  auto overlap = [&](int source, int result) {
    const int lo = std::max(source * size, result * from);
    const int hi = std::min((source + 1) * size, (result + 1) * from);
    return std::max(hi - lo, 0);
  };
  std::vector<unsigned char> rgba(size_t(size) * size_t(size) * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint64_t alpha = 0, red = 0, green = 0, blue = 0;
      for (int sy = y * from / size; sy < from && sy * size < (y + 1) * from; ++sy)
        for (int sx = x * from / size; sx < from && sx * size < (x + 1) * from; ++sx) {
          const uint32_t p = image.argb[size_t(sy) * size_t(from) + size_t(sx)];
          const uint64_t weight = uint64_t(overlap(sx, x)) * uint64_t(overlap(sy, y)) * (p >> 24);
          alpha += weight;
          red += weight * ((p >> 16) & 0xFF);
          green += weight * ((p >> 8) & 0xFF);
          blue += weight * (p & 0xFF);
        }
      unsigned char* d = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
      const uint64_t area = uint64_t(from) * uint64_t(from);
      d[3] = uint8_t((alpha + area / 2) / area);
      if (alpha) {
        d[0] = uint8_t((red + alpha / 2) / alpha);
        d[1] = uint8_t((green + alpha / 2) / alpha);
        d[2] = uint8_t((blue + alpha / 2) / alpha);
      }
    }
  return bench::writePngRgba(path, size, size, rgba.data());
}

bool writeSvg(const std::string& path, const user::IconImage& image) {
  std::ofstream out(path);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << image.width << ' ' << image.height
      << "\" width=\"256\" height=\"256\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.argb[size_t(y) * size_t(image.width) + size_t(x)];
      if ((p >> 24) == 0) continue;
      char colour[8];
      std::snprintf(colour, sizeof colour, "%06X", p & 0xFFFFFF);
      out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"1\" height=\"1\" fill=\"#" << colour << "\"/>\n";
    }
  out << "</svg>\n";
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorbel-icons DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const user::IconImage* big = imageOf(32);
  const user::IconImage* small = imageOf(16);
  if (!big || !small) return 1;
  // The 48-pixel icon comes from the 32-pixel picture, which has the detail; the 16 is drawn for its
  // own size.
  const bool ok = writeResampled(dir + "/vorbel-16.png", *small, 16) &&
                  writeResampled(dir + "/vorbel-32.png", *big, 32) &&
                  writeResampled(dir + "/vorbel-48.png", *big, 48) && writeSvg(dir + "/vorbel.svg", *big);
  return ok ? 0 : 1;
}
