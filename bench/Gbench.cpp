// The run as Google Benchmark's JSON, for its compare.py and the tools that read the same files.
// Google Benchmark repeats a benchmark in runs of many iterations and reports each run's time per
// iteration; here a repetition (a process of its own) is one of its runs, the frames of its measured
// batches its iterations: the times are per frame, in nanoseconds. The batches of one process are
// not repetitions: they share the process's luck (its place in memory, its CPU), and a rank test
// that took them for independent samples would call a change between two runs of one binary.

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <numeric>

#include "Report.h"
#include "Stats.h"

namespace bench {

namespace {

using nlohmann::json;

double mean(const std::vector<double>& v) {
  return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

// The sample standard deviation, as Google Benchmark computes its "stddev".
double deviation(const std::vector<double>& v) {
  if (v.size() < 2) return 0;
  const double m = mean(v);
  double sq = 0;
  for (double x : v) sq += (x - m) * (x - m);
  return std::sqrt(sq / double(v.size() - 1));
}

json contextOf(const Run& run) {
  const Context& ctx = run.context;
  json load = json::array();
  if (!ctx.loadAverage.empty() && ctx.loadAverage.front()) {
    const LoadAverage& l = *ctx.loadAverage.front();
    load = {l.one, l.five, l.fifteen};
  }
  json caches = json::array();
  for (const Cache& c : ctx.caches)
    caches.push_back({{"type", c.type}, {"level", c.level}, {"size", c.bytes}, {"num_sharing", c.sharing}});
  const auto& governor = ctx.cpuFrequency.governor;
  return {{"date", ctx.date},
          {"host_name", ctx.machine},
          {"executable", "vorbel-bench"},
          {"num_cpus", ctx.cpus},
          {"mhz_per_cpu", ctx.cpuMhz ? std::lround(*ctx.cpuMhz) : 0},
          {"cpu_scaling_enabled", governor && *governor != "performance"},
          {"caches", caches},
          {"load_avg", load},
          {"library_build_type", "release"},
          {"vorbel_bench_version", run.version}};
}

}  // namespace

std::string toGbench(const Run& run, bool /*colour*/) {
  json benchmarks = json::array();
  // A family a test, its instances the test's cases, as Google Benchmark numbers a benchmark's
  // arguments.
  std::map<const Test*, int> families;
  std::map<const Test*, int> instances;
  for (const CaseResult& c : run.cases) {
    const int family = families.emplace(c.what.test, int(families.size())).first->second;
    const int instance = instances[c.what.test]++;
    const std::string name = std::string(c.what.test->name) + "/" + modeText(c.what.mode) + "/" +
                             (c.what.fullscreen ? "fullscreen" : "window");
    const int n = int(c.repetitions.size());
    auto entry = [&](const std::string& entryName, const char* runType) {
      json e = {{"name", entryName}, {"family_index", family}, {"per_family_instance_index", instance},
                {"run_name", name},  {"run_type", runType},    {"repetitions", n},
                {"threads", 1}};
      if (!c.valid) {
        std::string label = "not valid: ";
        for (size_t i = 0; i < c.invalid.size(); ++i) label.append(i ? ", " : "").append(c.invalid[i]);
        e["label"] = label;
      }
      return e;
    };
    if (n == 0) {
      // Never run: Google Benchmark's entry of a benchmark that stopped with an error, without times.
      json e = entry(name, "iteration");
      e["error_occurred"] = true;
      e["error_message"] = c.failed.empty() ? "no repetition ran" : c.failed;
      benchmarks.push_back(e);
      continue;
    }
    std::vector<double> real, cpu;
    for (int i = 0; i < n; ++i) {
      const RepetitionFigures& r = c.repetitions[size_t(i)];
      double seconds = 0;
      for (double fps : r.batches) seconds += fps > 0 ? 100 / fps : 0;
      const double frames = 100.0 * double(r.batches.size());
      const double cpuSeconds = std::accumulate(r.batchCpuSeconds.begin(), r.batchCpuSeconds.end(), 0.0);
      real.push_back(1e9 * seconds / frames);
      cpu.push_back(1e9 * cpuSeconds / frames);
      json e = entry(name, "iteration");
      e["repetition_index"] = i;
      e["iterations"] = int64_t(frames);
      e["real_time"] = real.back();
      e["cpu_time"] = cpu.back();
      e["time_unit"] = "ns";
      benchmarks.push_back(e);
    }
    // The aggregates Google Benchmark adds after the runs of a repeated benchmark.
    if (n < 2) continue;
    const struct {
      const char* name;
      double (*of)(const std::vector<double>&);
      const char* unit;
    } aggregates[] = {
        {"mean", mean, "time"},
        {"median", [](const std::vector<double>& v) { return median(v); }, "time"},
        {"stddev", deviation, "time"},
        {"cv", [](const std::vector<double>& v) { return mean(v) > 0 ? deviation(v) / mean(v) : 0; }, "percentage"},
    };
    for (const auto& a : aggregates) {
      json e = entry(name + "_" + a.name, "aggregate");
      e["aggregate_name"] = a.name;
      e["aggregate_unit"] = a.unit;
      e["iterations"] = n;
      e["real_time"] = a.of(real);
      e["cpu_time"] = a.of(cpu);
      e["time_unit"] = "ns";
      benchmarks.push_back(e);
    }
  }
  return json{{"context", contextOf(run)}, {"benchmarks", benchmarks}}.dump(2) + "\n";
}

}  // namespace bench
