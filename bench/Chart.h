#pragma once
// The SVG chart of a run: one row per case with its median rate as a bar, the spread of the
// batches as a whisker and the bound as a mark, values in a column of their own, and why a case is
// not valid. With a comparison it draws what the ratio compares: each case's share of its bound
// (the repetitions' rates over the bound measured with them; their plain rates for an earlier run
// that has none), the earlier run's (or the other program's) bar above the new one, each with the
// spread of its repetitions, and the ratio with its interval. The legend shows only what appears.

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
  bool fraction = false;  // the axis is the share of the bound, not frames per second
  double reasonX = 0;     // where a row's reason for not being valid begins
  double x(double value) const { return plotLeft + (plotRight - plotLeft) * std::min(value, axisMax) / axisMax; }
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
  static constexpr const char* invalidText = "#7a5c10";
  static constexpr const char* before = "#a8a8a8";
  static constexpr const char* bound = "#d02828";
  static constexpr const char* slowerRow = "#fbe3e3";
  static constexpr const char* fasterRow = "#e2f4e2";
};

// A case's bar and whisker as the chart draws them, this run's or (`before`) the earlier one's.
struct ChartBar {
  bool drawn = false;
  double value = 0, low = 0, high = 0;
};
ChartBar chartBar(const ChartGeometry& g, const CaseResult& c, bool before);

ChartGeometry chartGeometry(const Run& run);

}  // namespace bench
