#include "Stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace bench {

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const double rank = std::clamp(p, 0.0, 100.0) / 100.0 * double(v.size() - 1);
  const size_t lo = size_t(std::floor(rank)), hi = size_t(std::ceil(rank));
  return v[lo] + (v[hi] - v[lo]) * (rank - double(lo));
}

double median(std::vector<double> v) { return percentile(std::move(v), 50.0); }

double coefficientOfVariation(const std::vector<double>& v) {
  if (v.size() < 2) return 0.0;
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
  if (mean == 0.0) return 0.0;
  double sq = 0.0;
  for (double x : v) sq += (x - mean) * (x - mean);
  return std::sqrt(sq / double(v.size() - 1)) / mean;
}

Interval ratioInterval(const std::vector<double>& now, const std::vector<double>& before, uint64_t seed,
                       int resamples) {
  Interval r{0, 0, 0};
  if (now.empty() || before.empty()) return r;
  const double base = median(before);
  r.ratio = base > 0 ? median(now) / base : 0.0;
  std::mt19937_64 rng(seed);
  std::vector<double> ratios;
  ratios.reserve(size_t(resamples));
  std::vector<double> a(now.size()), b(before.size());
  for (int i = 0; i < resamples; ++i) {
    for (double& x : a) x = now[rng() % now.size()];
    for (double& x : b) x = before[rng() % before.size()];
    const double mb = median(b);
    ratios.push_back(mb > 0 ? median(a) / mb : 0.0);
  }
  r.low = percentile(ratios, 2.5);
  r.high = percentile(ratios, 97.5);
  return r;
}

}  // namespace bench
