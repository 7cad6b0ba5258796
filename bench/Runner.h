#pragma once
// Running one case: a test in one mode, windowed or full screen, on the program's own test window
// and display object, in batches of 100 frames.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Options.h"

namespace bench {

struct Case {
  const Test* test = &allTests().front();
  host::Mode mode;
  bool fullscreen = false;
  std::string name() const;      // "sprite 640x480x32 full screen"
  std::string fileName() const;  // "sprite-640x480x32-fullscreen", for frames and other tools
};

// The best fill (memset) and copy (memcpy) rates of one buffer size on this machine.
struct Bandwidth {
  size_t bytes = 0;
  double fillBytesPerSecond = 0;
  double copyBytesPerSecond = 0;
  size_t copyOffset = 0;  // how far from a page boundary the copy's destination lay when fastest
};

// What a frame must at least do, by the model of what it draws and how it is shown: the fills of
// the frame at its own depth (the pixel test writes it twice), the write of the 32-bit frame when a
// full-screen present converts another depth, and one copy of the frame into the window when
// windowed. A flip at the framebuffer's depth costs nothing. Each term at the rate measured for
// buffers of that size.
struct Bound {
  double fillBytes = 0, convertBytes = 0, copyBytes = 0;
  double fps = 0;
};

struct Result {
  Case what;
  std::vector<double> batchFps;         // 100 frames over each batch's wall time
  std::vector<int> batchPreempted;      // times each batch was taken off the CPU for another process
  std::vector<double> batchCpuSeconds;  // the CPU time the process spent over each batch
  // The bound by the rates measured right after each batch: the machine's speed moves (by a
  // quarter within a second on a shared machine), and a rate divided by the bound of its moment
  // moves much less.
  std::vector<double> batchBoundFps;
  std::vector<double> frameMs;  // every measured frame
  // Mean split of a frame: drawing, showing it, and of the showing the part spent waiting for the
  // display to finish reading a buffer before it is drawn into again.
  double drawMs = 0, presentMs = 0, waitMs = 0;
  // What was obtained.
  int width = 0, height = 0, bitsPerPixel = 0;
  bool modeChanged = false, emulated = false;
  std::vector<std::string> invalid;  // why the figures may not mean what they seem
  std::string failed;                // why the case could not be run at all
  Bound bound;                       // its fps the median of batchBoundFps once batches ran
};

// The rates for buffers of `bytes`, measured once in a process and then remembered.
const Bandwidth& bandwidthFor(size_t bytes);
// Every size measured so far.
std::vector<Bandwidth> measuredBandwidths();

// The test that a test build of vorbel-bench makes 10 % slower; 0, none, in vorbel-bench itself.
// A value apart from the code, so that both builds run the same machine code in the same places
// and differ in this number only.
extern const volatile int kSlowerTest;

// The framebuffer's depth: full-screen flips at it need no conversion.
constexpr int kFramebufferBitsPerPixel = 32;
// The bound at the rates of `bandwidth` (the rates measured once in the process by default).
Bound boundOf(const Case& c, const std::function<const Bandwidth&(size_t bytes)>& bandwidth = bandwidthFor);

// Runs the case; `afterBatch` is called after every batch, warm-up ones included. A frame that
// could not be written is reported in `frameError`.
Result runCase(const Case& c, const Options& options, const std::function<void()>& afterBatch = {},
               std::string* frameError = nullptr);

}  // namespace bench
