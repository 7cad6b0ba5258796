// Writes the application icon for the desktop: PNGs of 16, 32 and 48 pixels and a scalable SVG,
// all from the program's own icon 128.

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

// The image scaled by a whole factor, with its transparency.
bool writeScaled(const std::string& path, const user::IconImage& image, int factor) {
  const int size = image.width * factor;
  std::vector<unsigned char> rgba(size_t(size) * size_t(size) * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint32_t p = image.argb[size_t(y / factor) * size_t(image.width) + size_t(x / factor)];
      unsigned char* d = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
      d[0] = uint8_t(p >> 16);
      d[1] = uint8_t(p >> 8);
      d[2] = uint8_t(p);
      d[3] = uint8_t(p >> 24);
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
  const bool ok = writeScaled(dir + "/vorbel-16.png", *small, 1) && writeScaled(dir + "/vorbel-32.png", *big, 1) &&
                  writeScaled(dir + "/vorbel-48.png", *small, 3) && writeSvg(dir + "/vorbel.svg", *big);
  return ok ? 0 : 1;
}
