#include "Report.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "Stats.h"
#include "Version.h"
#include "host/SdlHost.h"

namespace bench {

const char* const kSchema = "vorbel-bench/2";

// How unlikely the difference must be between runs of one binary before a change is called: a
// machine under load moves from process to process by more than its batches suggest, so the bar is
// high (five repetitions against five must not overlap at all).
constexpr double kSignificance = 0.01;

namespace {

using nlohmann::json;

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

// The first line of a file of the kernel's, or empty.
std::string firstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string format(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

json loadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return nullptr;
  return {load[0], load[1], load[2]};
}

// Frequency scaling and boost, where the machine tells.
json cpuFrequency() {
  json f = json::object();
  const std::string governor = firstLine("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
  f["governor"] = governor.empty() ? json(nullptr) : json(governor);
  const std::string khz = firstLine("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq");
  f["mhz"] = khz.empty() ? json(nullptr) : json(std::atof(khz.c_str()) / 1000);
  const std::string boost = firstLine("/sys/devices/system/cpu/cpufreq/boost");
  const std::string noTurbo = firstLine("/sys/devices/system/cpu/intel_pstate/no_turbo");
  f["boost"] = !boost.empty() ? json(boost == "1") : !noTurbo.empty() ? json(noTurbo == "0") : json(nullptr);
  return f;
}

json affinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int online = int(sysconf(_SC_NPROCESSORS_ONLN));
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {{"cpus", nullptr}, {"pinned", nullptr}};
  const int allowed = CPU_COUNT(&set);
  return {{"cpus", allowed}, {"pinned", allowed < online}};
}

std::vector<double> numbers(const json& a) {
  std::vector<double> v;
  for (const auto& x : a) v.push_back(x.get<double>());
  return v;
}

double minOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

json context(const Options& o) {
  const host::Mode desktop = host::current().desktopMode();
  std::vector<host::Mode> modes;
  host::current().listModes(&modes);
  json m = json::array();
  for (auto& x : modes) m.push_back(modeText(x));
  char date[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  std::vector<std::string> libraries;
  std::istringstream lines(host::SdlHost::libraryVersions());
  for (std::string l; std::getline(lines, l);) libraries.push_back(l);
  char name[256] = "";
  gethostname(name, sizeof name - 1);
  return {
      {"host", o.host},
      {"video_driver", host::current().driverName()},
      {"desktop_mode", modeText(desktop)},
      {"display_modes", m},
      {"present_path", "windows: " + host::current().windowPath() +
                           "; full-screen flips at the framebuffer's depth: " + host::current().presentPath()},
      {"surfaces",
       "system memory (no video memory): every depth other than the framebuffer's is converted when "
       "presented"},
      {"cpu", cpuModel()},
      {"cpus", std::thread::hardware_concurrency()},
      {"affinity", affinity()},
      {"cpu_frequency", cpuFrequency()},
      {"load_average", loadAverage()},
      {"machine", name},
      {"compiler", std::string("GCC ") + __VERSION__},
      {"libraries", libraries},
      {"date", date},
      {"command_line", o.commandLine},
      {"readout", !o.noReadout},
      {"batches", o.batches},
      {"warmup", o.warmup},
      {"repetitions", o.repetitions},
  };
}

json repetitionJson(const json& ctx, const std::vector<Result>& results) {
  json cases = json::array();
  for (const Result& r : results) {
    cases.push_back({
        {"name", r.what.name()},
        {"file_name", r.what.fileName()},
        {"test", testName(r.what.test)},
        {"mode", modeText(r.what.mode)},
        {"fullscreen", r.what.fullscreen},
        {"failed", r.failed},
        {"invalid", r.invalid},
        {"obtained",
         {{"width", r.width},
          {"height", r.height},
          {"bits_per_pixel", r.bitsPerPixel},
          {"mode_changed", r.modeChanged},
          {"emulated", r.emulated}}},
        {"batches", r.batchFps},
        {"preempted", r.batchPreempted},
        {"batch_bounds", r.batchBoundFps},
        {"frames_ms", r.frameMs},
        {"split_ms", {{"drawing", r.drawMs}, {"presenting", r.presentMs}}},
        {"bound",
         {{"fill_bytes", r.bound.fillBytes},
          {"convert_bytes", r.bound.convertBytes},
          {"copy_bytes", r.bound.copyBytes},
          {"fps", r.bound.fps}}},
    });
  }
  json bandwidth = json::array();
  for (const Bandwidth& b : measuredBandwidths())
    bandwidth.push_back({{"bytes", b.bytes},
                         {"fill_gb_per_s", b.fillBytesPerSecond / 1e9},
                         {"copy_gb_per_s", b.copyBytesPerSecond / 1e9}});
  json c = ctx;
  c["bandwidth"] = bandwidth;
  return {{"schema", kSchema}, {"context", c}, {"cases", cases}};
}

json mergeRepetitions(const std::vector<json>& reps, const Options& o) {
  json ctx = reps.empty() ? json::object() : reps.front()["context"];
  ctx["repetitions"] = reps.size();
  ctx["command_line"] = o.commandLine;
  ctx["seed"] = o.seed;
  ctx["threshold_percent"] = o.threshold;
  json loads = json::array();
  for (const auto& r : reps) loads.push_back(r["context"]["load_average"]);
  ctx["load_average"] = loads;
  // The bandwidths of every repetition, the best of each size: the bound is what the machine can do.
  std::map<double, std::pair<double, double>> best;
  for (const auto& r : reps)
    for (const auto& b : r["context"]["bandwidth"]) {
      auto& [fill, copy] = best[b["bytes"].get<double>()];
      fill = std::max(fill, b["fill_gb_per_s"].get<double>());
      copy = std::max(copy, b["copy_gb_per_s"].get<double>());
    }
  json bandwidth = json::array();
  for (const auto& [bytes, rates] : best)
    bandwidth.push_back({{"bytes", bytes}, {"fill_gb_per_s", rates.first}, {"copy_gb_per_s", rates.second}});
  ctx["bandwidth"] = bandwidth;

  // The cases of the first repetition, in its order; a later one may hold only some of them (the
  // rounds added for the cases a comparison left unsure).
  std::vector<std::map<std::string, const json*>> byName(reps.size());
  for (size_t k = 0; k < reps.size(); ++k)
    for (const auto& c : reps[k]["cases"]) byName[k][c["name"].get<std::string>()] = &c;
  json cases = json::array();
  const size_t count = reps.empty() ? 0 : reps.front()["cases"].size();
  for (size_t i = 0; i < count; ++i) {
    const json& first = reps.front()["cases"][i];
    const std::string name = first["name"];
    std::vector<double> all, frames, medians, boundRates, relatives;
    std::set<std::string> invalid;
    std::string failed;
    double drawing = 0, presenting = 0;
    json repetitions = json::array(), bound = first["bound"];
    for (const auto& present : byName) {
      const auto found = present.find(name);
      if (found == present.end()) continue;
      const json& c = *found->second;
      if (!c["failed"].get<std::string>().empty()) {
        failed = c["failed"];
        continue;
      }
      for (const auto& why : c["invalid"]) invalid.insert(why.get<std::string>());
      const std::vector<double> batches = numbers(c["batches"]);
      if (batches.empty()) continue;
      const std::vector<double> f = numbers(c["frames_ms"]);
      all.insert(all.end(), batches.begin(), batches.end());
      frames.insert(frames.end(), f.begin(), f.end());
      medians.push_back(median(batches));
      json repetition = {{"median", medians.back()}, {"batches", batches}, {"preempted", c["preempted"]}};
      // Each batch's rate as a fraction of the bound measured right after it: what --compare tests.
      const std::vector<double> bounds = numbers(c.value("batch_bounds", json::array()));
      if (bounds.size() == batches.size()) {
        std::vector<double> relative;
        for (size_t k = 0; k < batches.size(); ++k)
          if (bounds[k] > 0) relative.push_back(batches[k] / bounds[k]);
        if (relative.size() == batches.size()) {
          repetition["batch_bounds"] = bounds;
          repetition["relative"] = median(relative);
          relatives.push_back(median(relative));
        }
      }
      repetitions.push_back(repetition);
      drawing += c["split_ms"]["drawing"].get<double>();
      presenting += c["split_ms"]["presenting"].get<double>();
      boundRates.push_back(c["bound"]["fps"].get<double>());
    }
    const double n = double(std::max<size_t>(medians.size(), 1));
    const double med = median(medians);
    // The bound of the moments the case ran at, and the case's rate against it batch by batch.
    const double boundFps = boundRates.empty() ? 0 : median(boundRates);
    bound["fps"] = boundFps;
    double fraction = boundFps > 0 ? med / boundFps : 0;
    if (!relatives.empty() && relatives.size() == medians.size()) fraction = median(relatives);
    if (fraction > 1) invalid.insert("faster than the bound: the model of the bound does not hold here");
    if (!failed.empty()) invalid.insert("could not be run: " + failed);
    cases.push_back({
        {"name", first["name"]},
        {"file_name", first["file_name"]},
        {"test", first["test"]},
        {"mode", first["mode"]},
        {"fullscreen", first["fullscreen"]},
        {"valid", invalid.empty()},
        {"invalid", std::vector<std::string>(invalid.begin(), invalid.end())},
        {"failed", failed},
        {"obtained", first["obtained"]},
        {"fps",
         {{"median", med},
          {"min", minOf(all)},
          {"max", maxOf(all)},
          {"cv", coefficientOfVariation(all)},
          {"spread", coefficientOfVariation(medians)}}},
        {"frame_ms",
         {{"p50", percentile(frames, 50)},
          {"p95", percentile(frames, 95)},
          {"p99", percentile(frames, 99)},
          {"max", percentile(frames, 100)}}},
        {"split_ms", {{"drawing", drawing / n}, {"presenting", presenting / n}}},
        {"bound", bound},
        {"bound_fps", boundFps},
        {"fraction_of_bound", fraction},
        {"repetitions", repetitions},
    });
  }
  return {{"schema", kSchema}, {"version", VORBEL_VERSION}, {"context", ctx}, {"cases", cases}};
}

namespace {

// The field `key` of every repetition that has it as a number.
std::vector<double> figures(const json& repetitions, const char* key) {
  std::vector<double> v;
  for (const auto& r : repetitions)
    if (r.contains(key) && r[key].is_number()) v.push_back(r[key].get<double>());
  return v;
}

}  // namespace

void compare(json& now, const json& before, const std::string& beforeName, uint64_t seed, double thresholdPercent,
             int looks) {
  const double t = thresholdPercent / 100;
  // Each look at the figures may call a change, so each tests at its share of the significance.
  const double significance = kSignificance / std::max(looks, 1);
  std::map<std::string, const json*> old;
  for (const auto& c : before["cases"]) old[c["name"].get<std::string>()] = &c;
  json onlyNow = json::array(), onlyBefore = json::array();
  std::set<std::string> seen;
  for (auto& c : now["cases"]) {
    const std::string name = c["name"];
    seen.insert(name);
    auto it = old.find(name);
    if (it == old.end()) {
      onlyNow.push_back(name);
      c["compared"] = {{"change", "only in this run"}};
      continue;
    }
    const json& then = (*it->second)["repetitions"];
    std::vector<double> a = figures(c["repetitions"], "median"), b = figures(then, "median");
    json result = {{"before_median", median(b)},
                   {"before_repetitions", b},
                   {"repetitions", a.size()},
                   {"before_valid", (*it->second)["valid"]}};
    // Rates relative to the machine's speed of their moment, where both runs have them: the speed
    // of a shared machine moves by more than the changes worth finding.
    const std::vector<double> relativeNow = figures(c["repetitions"], "relative"),
                              relativeThen = figures(then, "relative");
    const bool relative = !a.empty() && !b.empty() && relativeNow.size() == a.size() && relativeThen.size() == b.size();
    result["measure"] = relative ? "relative to the machine's speed" : "rate";
    if (!a.empty() && !b.empty()) result["rate_ratio"] = median(a) / median(b);
    if (relative) {
      a = relativeNow;
      b = relativeThen;
    }
    if (a.empty() || b.empty()) {
      result["change"] = "no figures";
      c["compared"] = result;
      continue;
    }
    const Interval i = ratioInterval(a, b, seed);
    const double p = rankTestP(a, b);
    const double spread = std::max(coefficientOfVariation(a), coefficientOfVariation(b));
    result["ratio"] = i.ratio;
    result["low"] = i.low;
    result["high"] = i.high;
    result["p"] = p;
    // An interval inside the threshold rules out a change as large as it, however wide the spread.
    const bool inside = i.low > 1 - t && i.high < 1 + t;
    std::string verdict;
    if (a.size() < 4 || b.size() < 4) {
      verdict = "too few repetitions";
    } else if (p < significance && std::fabs(i.ratio - 1) >= t && (i.low > 1 || i.high < 1)) {
      verdict = i.ratio > 1 ? "faster" : "slower";
    } else if (!inside && spread > t) {
      verdict = "unsure: spread " + format("%.1f", 100 * spread) + " %";
    } else if (!inside && std::fabs(i.ratio - 1) >= t) {
      // As large as a change, but not shown to be one: not "no change" either.
      verdict = "unsure: p " + format("%.3f", p);
    } else {
      verdict = "no change";
    }
    result["change"] = verdict;
    c["compared"] = result;
  }
  for (const auto& [name, c] : old)
    if (!seen.count(name)) onlyBefore.push_back(name);
  now["compared"] = {{"file", beforeName},
                     {"threshold_percent", thresholdPercent},
                     {"significance", significance},
                     {"looks", looks},
                     {"seed", seed},
                     {"only_before", onlyBefore},
                     {"only_now", onlyNow}};
}

std::vector<std::string> undecidedCases(const json& compared) {
  std::vector<std::string> names;
  for (const auto& c : compared["cases"])
    if (c.contains("compared")) {
      const std::string change = c["compared"]["change"];
      if (change.rfind("unsure", 0) == 0 || change == "too few repetitions") names.push_back(c["name"]);
    }
  return names;
}

std::string toCsv(const json& run) {
  std::ostringstream out;
  out << "case,test,mode,fullscreen,repetitions,median_fps,min_fps,max_fps,cv,spread,p50_ms,p95_ms,p99_ms,max_ms,"
         "drawing_ms,presenting_ms,bound_fps,fraction_of_bound,valid,ratio,low,high,p,change\n";
  for (const auto& c : run["cases"]) {
    const auto& f = c["fps"];
    const auto& t = c["frame_ms"];
    out << '"' << c["name"].get<std::string>() << "\"," << c["test"].get<std::string>() << ','
        << c["mode"].get<std::string>() << ',' << (c["fullscreen"].get<bool>() ? 1 : 0) << ','
        << c["repetitions"].size() << ',' << f["median"] << ',' << f["min"] << ',' << f["max"] << ',' << f["cv"] << ','
        << f["spread"] << ',' << t["p50"] << ',' << t["p95"] << ',' << t["p99"] << ',' << t["max"] << ','
        << c["split_ms"]["drawing"] << ',' << c["split_ms"]["presenting"] << ',' << c["bound_fps"] << ','
        << c["fraction_of_bound"] << ',' << (c["valid"].get<bool>() ? 1 : 0) << ',';
    if (c.contains("compared") && c["compared"].contains("ratio")) {
      const auto& k = c["compared"];
      out << k["ratio"] << ',' << k["low"] << ',' << k["high"] << ',' << k["p"] << ',';
    } else {
      out << ",,,,";
    }
    if (c.contains("compared")) out << c["compared"]["change"].get<std::string>();
    out << '\n';
  }
  return out.str();
}

std::string toTable(const json& run) {
  std::ostringstream out;
  const auto& ctx = run["context"];
  out << "host " << ctx["host"].get<std::string>() << " (" << ctx["video_driver"].get<std::string>() << "), desktop "
      << ctx["desktop_mode"].get<std::string>() << ", " << ctx["cpu"].get<std::string>() << "\n";
  for (const auto& line : ctx.value("notes", json::array())) out << line.get<std::string>() << "\n";
  // Rounds added for undecided cases give cases more repetitions than others.
  size_t fewest = SIZE_MAX, most = 0;
  for (const auto& c : run["cases"]) {
    fewest = std::min(fewest, c["repetitions"].size());
    most = std::max(most, c["repetitions"].size());
  }
  if (fewest < most)
    out << fewest << " to " << most;
  else
    out << ctx["repetitions"].get<int>();
  out << " repetitions of " << ctx["batches"].get<int>() << " batches of 100 frames"
      << " (after " << ctx["warmup"].get<int>() << " warm-up batches) per case\n";
  out << "memory:";
  for (const auto& b : ctx["bandwidth"])
    out << " " << format("%.0f", b["bytes"].get<double>() / 1024) << " KiB fill "
        << format("%.1f", b["fill_gb_per_s"].get<double>()) << " copy "
        << format("%.1f", b["copy_gb_per_s"].get<double>()) << " GB/s;";
  out << "\n\n";
  char line[512];
  std::snprintf(line, sizeof line, "%-34s %10s %10s %10s %6s %6s %8s %8s %8s %8s %6s  %s\n", "case", "median fps",
                "min", "max", "cv %", "rep %", "p50 ms", "p99 ms", "draw ms", "show ms", "bound", "notes");
  out << line;
  for (const auto& c : run["cases"]) {
    std::string notes = c["valid"].get<bool>() ? "" : "not valid:";
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about " " + a temporary string.
    for (const auto& why : c["invalid"]) notes.append(" ").append(why.get<std::string>()).append(";");
    if (c.contains("compared")) {
      const auto& k = c["compared"];
      std::string text = k["change"].get<std::string>();
      if (k.contains("ratio")) {
        std::string ratio = format("x%.3f", k["ratio"].get<double>());
        ratio += " [";
        ratio += format("%.3f", k["low"].get<double>());
        ratio += ", ";
        ratio += format("%.3f", k["high"].get<double>());
        ratio += "] ";
        text.insert(0, ratio);
      }
      notes += (notes.empty() ? "" : " ") + text;
    }
    std::snprintf(line, sizeof line, "%-34s %10.1f %10.1f %10.1f %6.1f %6.1f %8.3f %8.3f %8.3f %8.3f %5.0f%%  %s\n",
                  c["name"].get<std::string>().c_str(), c["fps"]["median"].get<double>(), c["fps"]["min"].get<double>(),
                  c["fps"]["max"].get<double>(), 100 * c["fps"]["cv"].get<double>(),
                  100 * c["fps"]["spread"].get<double>(), c["frame_ms"]["p50"].get<double>(),
                  c["frame_ms"]["p99"].get<double>(), c["split_ms"]["drawing"].get<double>(),
                  c["split_ms"]["presenting"].get<double>(), 100 * c["fraction_of_bound"].get<double>(), notes.c_str());
    out << line;
  }
  if (run.contains("compared")) {
    const auto& k = run["compared"];
    out << "\ncompared with " << k["file"].get<std::string>() << ": a change is a ratio at least "
        << format("%g", k["threshold_percent"].get<double>())
        << " % from 1 whose 95 % interval excludes 1 and whose rank test over the repetitions gives p < "
        << format("%g", k.value("significance", kSignificance));
    if (k.value("looks", 1) > 1)
      out << " (" << format("%g", kSignificance) << " shared by " << k["looks"].get<int>()
          << " looks, each after a round of repetitions for the cases still unsure)";
    out << "\n";
    for (const auto& name : k["only_before"])
      out << "only in " << k["file"].get<std::string>() << ": " << name.get<std::string>() << "\n";
  }
  return out.str();
}

std::string toGbench(const json& run) {
  const auto& ctx = run["context"];
  const auto& freq = ctx["cpu_frequency"];
  json out = {{"context",
               {{"date", ctx["date"]},
                {"host_name", ctx["machine"]},
                {"executable", "vorbel-bench"},
                {"num_cpus", ctx["cpus"]},
                {"mhz_per_cpu", freq["mhz"].is_number() ? int(freq["mhz"].get<double>()) : 0},
                {"cpu_scaling_enabled", freq["governor"].is_string() && freq["governor"] != "performance"},
                {"caches", json::array()},
                {"load_avg", ctx["load_average"].empty() || ctx["load_average"][0].is_null() ? json::array()
                                                                                             : ctx["load_average"][0]},
                {"library_build_type", "release"},
                {"vorbel_bench_version", run["version"]}}},
              {"benchmarks", json::array()}};
  int family = 0;
  for (const auto& c : run["cases"]) {
    std::string name = c["test"].get<std::string>() + "/" + c["mode"].get<std::string>() + "/" +
                       (c["fullscreen"].get<bool>() ? "fullscreen" : "window");
    std::vector<double> ms;
    for (const auto& r : c["repetitions"])
      for (const auto& fps : r["batches"]) ms.push_back(fps.get<double>() > 0 ? 1000.0 / fps.get<double>() : 0);
    const int n = int(ms.size());
    auto entry = [&](const std::string& entryName, double value) {
      return json{{"name", entryName},  {"family_index", family}, {"per_family_instance_index", 0},
                  {"run_name", name},   {"repetitions", n},       {"threads", 1},
                  {"real_time", value}, {"cpu_time", value},      {"time_unit", "ms"}};
    };
    for (int i = 0; i < n; ++i) {
      json e = entry(name, ms[size_t(i)]);
      e["run_type"] = "iteration";
      e["repetition_index"] = i;
      e["iterations"] = 100;
      out["benchmarks"].push_back(e);
    }
    if (n > 0) {
      double mean = 0;
      for (double v : ms) mean += v;
      mean /= n;
      const double cv = coefficientOfVariation(ms);
      const std::pair<const char*, double> aggregates[] = {
          {"mean", mean}, {"median", median(ms)}, {"stddev", cv * mean}, {"cv", cv}};
      for (const auto& [what, value] : aggregates) {
        json e = entry(name + "_" + what, value);
        e["run_type"] = "aggregate";
        e["aggregate_name"] = what;
        e["aggregate_unit"] = std::string(what) == "cv" ? "percentage" : "time";
        e["iterations"] = n;
        out["benchmarks"].push_back(e);
      }
    }
    ++family;
  }
  return out.dump(2) + "\n";
}

}  // namespace bench
