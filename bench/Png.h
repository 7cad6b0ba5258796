#pragma once
// PNG files of frames and icons, compressed by libpng and written whole or not at all.

#include <string>
#include <vector>

class CDDSurface;

namespace bench {

// The surface's pixels as RGB, in a PNG at `path`; false, with the reason in `error`, when it
// could not be written.
bool writeFrame(const std::string& path, CDDSurface& surface, std::string* error);
// RGBA rows, 4 bytes a pixel.
bool writePngRgba(const std::string& path, int width, int height, const unsigned char* rgba,
                  std::string* error = nullptr);

}  // namespace bench
