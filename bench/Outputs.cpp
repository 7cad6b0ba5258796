/*
 * Builds the path of every frame a run may write and stops at the first that outputProblem objects
 * to.
 */
#include "Outputs.h"

#include "Files.h"
#include "Runner.h"

namespace bench {

std::string framesProblem(const Options& o) {
  if (o.frames.empty()) return "";
  std::vector<host::Mode> modes = o.modes;
  // The height is three quarters of the width: 320 gives 320x240, 1024 gives 1024x768.
  if (modes.empty())
    for (int w : {320, 640, 800, 1024})
      for (int bpp : {8, 16, 24, 32}) modes.push_back({w, w * 3 / 4, bpp});
  for (const Test* t : o.tests)
    for (const host::Mode& mode : modes) {
      const std::string problem = outputProblem(o.frames + "/" + Case{t, mode, o.fullscreen}.fileName() + ".png");
      if (!problem.empty()) return "--frames: " + problem;
    }
  return "";
}

}  // namespace bench
