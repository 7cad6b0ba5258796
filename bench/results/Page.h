#pragma once
// The report page of stored runs: one HTML file that a browser opens from disk and that asks for
// nothing else (its styles and charts inline, a policy that forbids the rest): the systems side by
// side, the runs, a chart per test with a bar per run and its interval, each case's history as a
// line with its changes marked, every verdict in words as well as in colour.

#include <cstdint>
#include <string>
#include <vector>

#include "Results.h"

namespace bench {

// The page's fixed geometry and colours, for whoever checks what a browser shows of it.
struct PageLook {
  static constexpr int barLeft = 300;   // where every bar starts, in its chart
  static constexpr int barWidth = 480;  // the length of a bar at the chart's top rate
  static constexpr int barHeight = 12;
  static constexpr const char* baseline = "#1f5fa8";
  static constexpr const char* noChange = "#8c8c8c";
  static constexpr const char* faster = "#2e8b3a";
  static constexpr const char* slower = "#c0392b";
  static constexpr const char* unsure = "#e0a21b";
};

// The runs, the first the baseline of every comparison; `ids` their numbers in the store.
std::string reportPage(const std::vector<Run>& runs, const std::vector<int64_t>& ids, uint64_t seed,
                       double thresholdPercent);

}  // namespace bench
