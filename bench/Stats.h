#pragma once
// Statistics of a case: order statistics, spread, and a bootstrap interval for a ratio of medians.

#include <cstdint>
#include <vector>

namespace bench {

double median(std::vector<double> values);
// The p-th percentile (0 to 100), interpolated linearly between the closest ranks.
double percentile(std::vector<double> values, double p);
double coefficientOfVariation(const std::vector<double>& values);

struct Interval {
  double ratio, low, high;
};
// The ratio of the medians of `now` to `before`, with a 95 % bootstrap interval over the batches.
Interval ratioInterval(const std::vector<double>& now, const std::vector<double>& before, uint64_t seed,
                       int resamples = 2000);

}  // namespace bench

namespace bench {

// Two-sided p-value of the Mann-Whitney rank test that `a` and `b` come from the same
// distribution: exact for samples up to 50 each (ties count one half), a normal approximation
// above. 1 when either sample is empty.
double rankTestP(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace bench
