#pragma once
// The SVG chart of a run: one row per case with its median rate as a bar, the spread of the
// batches as a whisker and the bound as a mark, values in a column of their own; with a
// comparison, the earlier run's bar above the new one and the ratio with its interval.

#include <algorithm>
#include <string>

#include "Results.h"

namespace bench {

struct ChartGeometry {
  double width = 0, height = 0;
  double plotLeft = 0, plotRight = 0, plotTop = 0;
  double axisMax = 0, tickStep = 0;
  double rowHeight = 0;
  bool compared = false;
  double x(double fps) const { return plotLeft + (plotRight - plotLeft) * std::min(fps, axisMax) / axisMax; }
  double rowTop(int row) const { return plotTop + row * rowHeight; }
  // The vertical middle of the new bar and of the earlier run's bar in a row.
  double barMiddle(int row) const { return rowTop(row) + (compared ? 27 : 14); }
  double oldBarMiddle(int row) const { return rowTop(row) + 11; }
  double legendY = 0;  // the middle of the legend's swatches
};

// The colours, for the chart and for whoever checks it.
struct ChartColours {
  static constexpr const char* bar = "#3b6fb6";
  static constexpr const char* invalid = "#c9a43a";
  static constexpr const char* before = "#a8a8a8";
  static constexpr const char* bound = "#d02828";
  static constexpr const char* slowerRow = "#fbe3e3";
  static constexpr const char* fasterRow = "#e2f4e2";
};

ChartGeometry chartGeometry(const Run& run);

}  // namespace bench
