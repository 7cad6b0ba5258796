#pragma once
// Running one case: a test in one mode, windowed or full screen, on the program's own test window
// and display object, in batches of 100 frames.

#include <string>
#include <vector>

#include "Options.h"

namespace bench {

struct Case {
  int test = 1;
  host::Mode mode;
  bool fullscreen = false;
  std::string name() const;
};

struct Bandwidth {
  double fillBytesPerSecond = 0;
  double copyBytesPerSecond = 0;
};

struct Result {
  Case what;
  std::vector<double> batchFps;      // 100 frames over each batch's wall time
  std::vector<double> frameMs;       // every measured frame
  double drawMs = 0, presentMs = 0;  // mean split of a frame
  // What was obtained.
  int width = 0, height = 0, bitsPerPixel = 0;
  bool modeChanged = false, emulated = false;
  std::vector<std::string> invalid;  // why the figures may not mean what they seem
  // The physical limit.
  double bytesPerFrame = 0, boundFps = 0;
};

// Fill and copy rates of frame-sized buffers on this machine.
Bandwidth probeBandwidth(int width, int height);

Result runCase(const Case& c, const Options& options, const Bandwidth& bandwidth);

}  // namespace bench
