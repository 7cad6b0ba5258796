#pragma once
// Writing a surface as a PNG file (uncompressed deflate blocks; any viewer reads it).

#include <string>

class CDDSurface;

namespace bench {

bool writeFrame(const std::string& path, CDDSurface& surface);
// RGB rows, 3 bytes a pixel.
bool writePng(const std::string& path, int width, int height, const unsigned char* rgb);
// RGBA rows, 4 bytes a pixel.
bool writePngRgba(const std::string& path, int width, int height, const unsigned char* rgba);

}  // namespace bench
