#include "Stats.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

namespace {

// The median of a / b over every pair of a value of `a` and one of `b`; `scratch` holds them.
double pairwiseRatio(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& scratch) {
  scratch.clear();
  for (double x : a)
    for (double y : b) scratch.push_back(y > 0 ? x / y : 0.0);
  const size_t mid = scratch.size() / 2;
  std::nth_element(scratch.begin(), scratch.begin() + std::ptrdiff_t(mid), scratch.end());
  const double upper = scratch[mid];
  if (scratch.size() % 2) return upper;
  return (*std::max_element(scratch.begin(), scratch.begin() + std::ptrdiff_t(mid)) + upper) / 2;
}

}  // namespace

Interval ratioInterval(const std::vector<double>& now, const std::vector<double>& before, uint64_t seed,
                       int resamples) {
  Interval r{0, 0, 0};
  if (now.empty() || before.empty()) return r;
  std::vector<double> scratch;
  scratch.reserve(now.size() * before.size());
  r.ratio = pairwiseRatio(now, before, scratch);
  std::mt19937_64 rng(seed);
  std::vector<double> ratios;
  ratios.reserve(size_t(resamples));
  std::vector<double> a(now.size()), b(before.size());
  for (int i = 0; i < resamples; ++i) {
    for (double& x : a) x = now[rng() % now.size()];
    for (double& x : b) x = before[rng() % before.size()];
    ratios.push_back(pairwiseRatio(a, b, scratch));
  }
  r.low = percentile(ratios, 2.5);
  r.high = percentile(ratios, 97.5);
  return r;
}

}  // namespace bench

namespace bench {

namespace {

// U of `a` against `b`: pairs where a's value is the larger, ties counting one half.
double mannWhitneyU(const std::vector<double>& a, const std::vector<double>& b) {
  double u = 0;
  for (double x : a)
    for (double y : b) u += x > y ? 1.0 : x == y ? 0.5 : 0.0;
  return u;
}

}  // namespace

double rankTestP(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = a.size(), m = b.size();
  if (n == 0 || m == 0) return 1.0;
  const double u = mannWhitneyU(a, b);
  if (n <= 50 && m <= 50) {
    // counts[k][s]: orderings of k values of `a` among the values seen so far with U = s, built
    // one value at a time; kept as probabilities to stay in range.
    const size_t top = n * m;
    std::vector<std::vector<double>> ways(n + 1, std::vector<double>(top + 1, 0.0));
    ways[0][0] = 1.0;
    for (size_t j = 0; j < n + m; ++j) {
      // Adding one more value: either the largest so far belongs to `a` (it beats every value of
      // `b` already placed) or to `b`.
      std::vector<std::vector<double>> next(n + 1, std::vector<double>(top + 1, 0.0));
      for (size_t k = 0; k <= n && k <= j; ++k) {
        const size_t placedB = j - k;
        if (placedB > m) continue;
        for (size_t s = 0; s <= top; ++s) {
          const double w = ways[k][s];
          if (w == 0) continue;
          if (k < n && s + placedB <= top) next[k + 1][s + placedB] += w;
          if (placedB < m) next[k][s] += w;
        }
      }
      ways.swap(next);
    }
    double total = 0, low = 0, high = 0;
    for (size_t s = 0; s <= top; ++s) {
      const double w = ways[n][s];
      total += w;
      if (double(s) <= u + 1e-9) low += w;
      if (double(s) >= u - 1e-9) high += w;
    }
    return std::min(1.0, 2.0 * std::min(low, high) / total);
  }
  const double mean = double(n) * double(m) / 2;
  const double sd = std::sqrt(double(n) * double(m) * double(n + m + 1) / 12);
  const double z = (std::fabs(u - mean) - 0.5) / sd;
  return std::min(1.0, std::erfc(std::max(z, 0.0) / std::sqrt(2.0)));
}

}  // namespace bench
