#pragma once
// Statistics of a case: order statistics, spread, a ratio of two samples with a bootstrap interval,
// and a rank test.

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
// The ratio of `now` to `before`: the median of the ratios of every value of `now` to every value
// of `before` (the Hodges-Lehmann estimate, taken on ratios), with a 95 % bootstrap interval. Unlike
// a ratio of medians it holds when the values fall into two groups, as the rates of processes do
// on a machine where some processes run slower throughout.
Interval ratioInterval(const std::vector<double>& now, const std::vector<double>& before, uint64_t seed,
                       int resamples = 2000);

}  // namespace bench

namespace bench {

// Two-sided p-value of the Mann-Whitney rank test that `a` and `b` come from the same
// distribution: exact for samples up to 50 each (ties count one half), a normal approximation
// above. 1 when either sample is empty.
double rankTestP(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace bench
