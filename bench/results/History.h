#pragma once
// Stored runs set against each other, by the statistics of --compare (Report.h's compare): side by
// side, each run against the first; and over time, each case's run against its previous one, the
// runs where it changed called out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Results.h"

namespace bench {

// What one run says of one case.
struct Cell {
  const CaseResult* figures = nullptr;   // none: the run lacks the case
  std::optional<CaseComparison> change;  // against the baseline or the previous run; none for the first
  // The interval of the case's median rate: a bootstrap over its repetitions' medians.
  double low = 0, high = 0;
  bool changed() const { return change && (change->change == "faster" || change->change == "slower"); }
};

// Every run a column, the first the baseline; every case a row, in the order the runs first have them.
struct SideBySide {
  std::vector<std::string> cases;
  std::vector<std::vector<Cell>> cells;  // [case][run]
};
SideBySide sideBySide(const std::vector<Run>& runs, uint64_t seed, double thresholdPercent);

// One case over the runs that have it, oldest first.
struct Series {
  std::string name;
  const CaseResult* first = nullptr;  // its test and mode
  std::vector<size_t> runs;           // indexes into the runs given
  std::vector<Cell> points;
};
// The runs must be oldest first. `test` and `mode` keep only the cases of that test and mode
// (empty: every one).
std::vector<Series> history(const std::vector<Run>& runs, const std::string& test, const std::string& mode,
                            uint64_t seed, double thresholdPercent);

// The table of `results compare` and the listing of `results history`, for people.
std::string sideBySideText(const std::vector<Run>& runs, const std::vector<int64_t>& ids, const SideBySide& table);
std::string historyText(const std::vector<Run>& runs, const std::vector<int64_t>& ids,
                        const std::vector<Series>& series);

}  // namespace bench
