#include "Report.h"

#include <sched.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "Stats.h"
#include "Text.h"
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
  // The + 2 skips the colon and the space after it, so "model name : X" gives "X". The first core
  // listed speaks for the machine.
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

// A number as JSON writes it, the shortest form that reads back the same: the CSV's columns.
std::string number(double v) { return json(v).dump(); }

std::optional<LoadAverage> loadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return std::nullopt;
  return LoadAverage{load[0], load[1], load[2]};
}

// Frequency scaling and boost, where the machine tells.
CpuFrequency cpuFrequency() {
  CpuFrequency f;
  const std::string governor = firstLine("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
  if (!governor.empty()) f.governor = governor;
  const std::string khz = firstLine("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq");
  if (!khz.empty()) f.mhz = std::atof(khz.c_str()) / 1000;
  const std::string boost = firstLine("/sys/devices/system/cpu/cpufreq/boost");
  const std::string noTurbo = firstLine("/sys/devices/system/cpu/intel_pstate/no_turbo");
  if (!boost.empty())
    f.boost = boost == "1";
  else if (!noTurbo.empty())
    f.boost = noTurbo == "0";
  return f;
}

// The first CPU's clock in MHz: the greatest the kernel's frequency driver names, else the one
// /proc/cpuinfo last saw (a virtual machine without a driver).
std::optional<double> cpuMhz() {
  const std::string khz = firstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  if (!khz.empty() && std::atof(khz.c_str()) > 0) return std::atof(khz.c_str()) / 1000;
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("cpu MHz", 0) == 0 && line.find(':') != std::string::npos) {
      const double mhz = std::atof(line.c_str() + line.find(':') + 1);
      return mhz > 0 ? std::optional<double>(mhz) : std::nullopt;
    }
  return std::nullopt;
}

// The CPUs in a map of the kernel's: hexadecimal words, separated by commas.
int cpusInMap(const std::string& map) {
  int n = 0;
  for (char ch : map)
    if (std::isxdigit(static_cast<unsigned char>(ch))) {
      const int digit = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10;
      n += __builtin_popcount(unsigned(digit));
    }
  return n;
}

// The first CPU's caches, in the kernel's order (by level, data before instructions).
std::vector<Cache> caches() {
  std::vector<Cache> all;
  for (int i = 0; i < 16; ++i) {
    const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(i) + "/";
    const std::string type = firstLine((dir + "type").c_str()), size = firstLine((dir + "size").c_str());
    if (type.empty() || size.empty()) break;
    Cache c;
    c.type = type;
    c.level = std::atoi(firstLine((dir + "level").c_str()).c_str());
    c.bytes = std::atoll(size.c_str());
    if (size.back() == 'K') c.bytes *= 1024;
    if (size.back() == 'M') c.bytes *= 1024 * 1024;
    c.sharing = cpusInMap(firstLine((dir + "shared_cpu_map").c_str()));
    all.push_back(c);
  }
  return all;
}

Affinity affinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int online = int(sysconf(_SC_NPROCESSORS_ONLN));
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
  const int allowed = CPU_COUNT(&set);
  return {allowed, allowed < online};
}

// Zero for an empty list, where min_element returns the end, which must not be dereferenced. A
// case whose repetitions all failed gets here with no batches.
double minOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

std::string libraryVersions() {
  return host::SdlHost::libraryVersions() + "libpng " + png_get_libpng_ver(nullptr) + "\n" +
         "libX11 " VORBEL_X11_VERSION " (built with)\nlibXrandr " VORBEL_XRANDR_VERSION
         " (built with)\nlibXext " VORBEL_XEXT_VERSION " (built with)\n";
}

Context context(const Options& o) {
  Context c;
  const host::Mode desktop = host::current().desktopMode();
  std::vector<host::Mode> modes;
  host::current().listModes(&modes);
  for (auto& x : modes) c.displayModes.push_back(modeText(x));
  char date[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  std::istringstream lines(libraryVersions());
  for (std::string l; std::getline(lines, l);) c.libraries.push_back(l);
  char name[256] = "";
  gethostname(name, sizeof name - 1);
  c.host = o.host;
  c.videoDriver = host::current().driverName();
  c.desktopMode = modeText(desktop);
  c.desktopDpi = host::current().fontDpi();
  c.presentPath = "windows: " + host::current().windowPath() +
                  "; full-screen flips at the framebuffer's depth: " + host::current().presentPath();
  c.surfaces =
      "system memory (no video memory): every depth other than the framebuffer's is converted when "
      "presented";
  c.cpu = cpuModel();
  c.cpus = std::thread::hardware_concurrency();
  c.affinity = affinity();
  c.cpuFrequency = cpuFrequency();
  c.cpuMhz = cpuMhz();
  c.caches = caches();
  c.loadAverage = {loadAverage()};
  c.machine = name;
  c.compiler = std::string("GCC ") + __VERSION__;
  c.date = date;
  c.commandLine = o.commandLine;
  c.readout = !o.noReadout;
  c.batches = o.batches;
  c.warmup = o.warmup;
  c.repetitions = size_t(o.repetitions);
  return c;
}

Repetition repetitionOf(const Context& ctx, const std::vector<Result>& results) {
  Repetition r{VORBEL_VERSION, ctx, results};
  for (const Bandwidth& b : measuredBandwidths())
    r.context.bandwidth.push_back({b.bytes, b.fillBytesPerSecond / 1e9, b.copyBytesPerSecond / 1e9});
  return r;
}

Run mergeRepetitions(const std::vector<Repetition>& reps, const Options& o) {
  Run run;
  Context& ctx = run.context;
  if (!reps.empty()) {
    run.version = reps.front().version;
    ctx = reps.front().context;
  }
  ctx.repetitions = reps.size();
  ctx.commandLine = o.commandLine;
  ctx.seed = o.seed;
  ctx.thresholdPercent = o.threshold;
  ctx.loadAverage.clear();
  for (const auto& r : reps)
    ctx.loadAverage.push_back(r.context.loadAverage.empty() ? std::nullopt : r.context.loadAverage.front());
  // The bandwidths of every repetition, the best of each size: the bound is what the machine can do.
  std::map<size_t, std::pair<double, double>> best;
  for (const auto& r : reps)
    for (const auto& b : r.context.bandwidth) {
      auto& [fill, copy] = best[b.bytes];
      fill = std::max(fill, b.fillGbPerSecond);
      copy = std::max(copy, b.copyGbPerSecond);
    }
  ctx.bandwidth.clear();
  for (const auto& [bytes, rates] : best) ctx.bandwidth.push_back({bytes, rates.first, rates.second});

  // The cases of the first repetition, in its order; a later one may hold only some of them (the
  // rounds added for the cases a comparison left unsure).
  std::vector<std::map<std::string, const Result*>> byName(reps.size());
  for (size_t k = 0; k < reps.size(); ++k)
    for (const auto& c : reps[k].cases) byName[k][c.what.name()] = &c;
  const size_t count = reps.empty() ? 0 : reps.front().cases.size();
  for (size_t i = 0; i < count; ++i) {
    const Result& first = reps.front().cases[i];
    const std::string name = first.what.name();
    std::vector<double> all, frames, medians, boundRates, relatives;
    std::set<std::string> invalid;
    std::string failed;
    double drawing = 0, presenting = 0, waiting = 0;
    CaseResult merged;
    merged.what = first.what;
    merged.bound = first.bound;
    for (const auto& present : byName) {
      const auto found = present.find(name);
      if (found == present.end()) continue;
      const Result& c = *found->second;
      if (!c.failed.empty()) {
        failed = c.failed;
        continue;
      }
      for (const auto& why : c.invalid) invalid.insert(why);
      const std::vector<double>& batches = c.batchFps;
      if (batches.empty()) continue;
      const std::vector<double>& f = c.frameMs;
      all.insert(all.end(), batches.begin(), batches.end());
      frames.insert(frames.end(), f.begin(), f.end());
      medians.push_back(median(batches));
      RepetitionFigures repetition{medians.back(), batches, c.batchPreempted, {}, {}, {}};
      if (c.batchCpuSeconds.size() == batches.size()) repetition.batchCpuSeconds = c.batchCpuSeconds;
      // Each batch's rate as a fraction of the bound measured right after it: what --compare tests.
      const std::vector<double>& bounds = c.batchBoundFps;
      if (bounds.size() == batches.size()) {
        std::vector<double> relative;
        for (size_t k = 0; k < batches.size(); ++k)
          if (bounds[k] > 0) relative.push_back(batches[k] / bounds[k]);
        if (relative.size() == batches.size()) {
          repetition.batchBounds = bounds;
          repetition.relative = median(relative);
          relatives.push_back(median(relative));
        }
      }
      merged.repetitions.push_back(repetition);
      drawing += c.drawMs;
      presenting += c.presentMs;
      waiting += c.waitMs;
      boundRates.push_back(c.bound.fps);
    }
    const double n = double(std::max<size_t>(medians.size(), 1));
    const double med = median(medians);
    // The bound of the moments the case ran at, and the case's rate against it batch by batch.
    const double boundFps = boundRates.empty() ? 0 : median(boundRates);
    merged.bound.fps = boundFps;
    double fraction = boundFps > 0 ? med / boundFps : 0;
    if (!relatives.empty() && relatives.size() == medians.size()) fraction = median(relatives);
    if (fraction > 1) invalid.insert("faster than the bound: the model of the bound does not hold here");
    if (!failed.empty()) invalid.insert("could not be run: " + failed);
    merged.valid = invalid.empty();
    merged.invalid.assign(invalid.begin(), invalid.end());
    merged.failed = failed;
    merged.width = first.width;
    merged.height = first.height;
    merged.bitsPerPixel = first.bitsPerPixel;
    merged.modeChanged = first.modeChanged;
    merged.emulated = first.emulated;
    merged.fps = {med, minOf(all), maxOf(all), coefficientOfVariation(all), coefficientOfVariation(medians)};
    merged.frameMs = {percentile(frames, 50), percentile(frames, 95), percentile(frames, 99), percentile(frames, 100)};
    merged.drawMs = drawing / n;
    merged.presentMs = presenting / n;
    merged.waitMs = waiting / n;
    merged.fractionOfBound = fraction;
    merged.noisy = merged.fps.spread > o.threshold / 100;
    run.cases.push_back(std::move(merged));
  }
  return run;
}

Likeness likenessOf(const Run& run) {
  const Context& c = run.context;
  return {c.host, c.videoDriver, c.desktopMode, c.cpu, c.presentPath, run.version};
}

std::vector<Difference> differences(const Likeness& now, const Likeness& before) {
  const std::pair<const char*, std::string Likeness::*> fields[] = {{"host", &Likeness::host},
                                                                    {"video driver", &Likeness::videoDriver},
                                                                    {"desktop mode", &Likeness::desktopMode},
                                                                    {"CPU model", &Likeness::cpu},
                                                                    {"present path", &Likeness::presentPath},
                                                                    {"vorbel-bench version", &Likeness::version}};
  std::vector<Difference> found;
  for (const auto& [what, field] : fields) {
    const std::string &a = now.*field, &b = before.*field;
    if (!a.empty() && !b.empty() && a != b) found.push_back({what, a, b});
  }
  return found;
}

Baseline baselineOf(const Run& run) {
  Baseline b;
  b.likeness = likenessOf(run);
  for (const CaseResult& c : run.cases) b.cases.push_back({c.name(), c.valid, c.repetitions});
  return b;
}

namespace {

std::vector<double> medians(const std::vector<RepetitionFigures>& repetitions) {
  std::vector<double> v;
  v.reserve(repetitions.size());
  for (const auto& r : repetitions) v.push_back(r.median);
  return v;
}

// The relative rate of every repetition that has one.
std::vector<double> relatives(const std::vector<RepetitionFigures>& repetitions) {
  std::vector<double> v;
  for (const auto& r : repetitions)
    if (r.relative) v.push_back(*r.relative);
  return v;
}

// "host", "host and CPU model", "host, video driver and CPU model".
std::string whatDiffers(const std::vector<Difference>& unlike) {
  std::vector<std::string> what;
  what.reserve(unlike.size());
  for (const Difference& d : unlike) what.push_back(d.what);
  return listed(what, "and") + (what.size() == 1 ? " differs" : " differ");
}

}  // namespace

double significanceOf(int looks) { return kSignificance / std::max(looks, 1); }

double smallestP(size_t n, size_t m) {
  if (n == 0 || m == 0) return 1;
  // 2 / C(n + m, n), the binomial built up as a product so that it never overflows first.
  double ways = 1;
  for (size_t k = 1; k <= std::min(n, m); ++k) ways = ways * double(n + m - std::min(n, m) + k) / double(k);
  return std::min(1.0, 2 / ways);
}

int repetitionsNeeded(size_t m, double significance, bool together) {
  for (size_t n = 1; n <= 1000; ++n)
    if (smallestP(n, together ? n : m) < significance) return int(n);
  return 0;
}

void compare(Run& now, const Baseline& before, const CompareWith& with) {
  const double t = with.thresholdPercent / 100;
  // Each look at the figures may call a change, so each tests at its share of the significance.
  const double significance = significanceOf(with.looks);
  std::map<std::string, const Baseline::Case*> old;
  for (const auto& c : before.cases) old[c.name] = &c;
  RunComparison run;
  run.file = with.name;
  run.otherProgram = with.otherProgram;
  run.thresholdPercent = with.thresholdPercent;
  run.significance = significance;
  run.looks = with.looks;
  run.seed = with.seed;
  run.unlike = differences(likenessOf(now), before.likeness);
  run.forced = with.force && !run.unlike.empty();
  std::set<std::string> seen;
  for (auto& c : now.cases) {
    const std::string name = c.name();
    seen.insert(name);
    auto it = old.find(name);
    if (it == old.end()) {
      run.onlyNow.push_back(name);
      c.compared = CaseComparison{};
      c.compared->change = "only in this run";
      continue;
    }
    const std::vector<RepetitionFigures>& then = it->second->repetitions;
    std::vector<double> a = medians(c.repetitions), b = medians(then);
    CaseComparison result;
    result.inBoth = true;
    result.beforeMedian = median(b);
    result.beforeRepetitions = b;
    result.beforeRelatives = relatives(then);
    result.repetitions = a.size();
    result.beforeValid = it->second->valid;
    // Rates relative to the machine's speed of their moment, where both runs have them: the speed
    // of a shared machine moves by more than the changes worth finding.
    const std::vector<double> relativeNow = relatives(c.repetitions), relativeThen = result.beforeRelatives;
    const bool relative = !a.empty() && !b.empty() && relativeNow.size() == a.size() && relativeThen.size() == b.size();
    result.measure = relative ? "relative to the machine's speed" : "rate";
    if (!a.empty() && !b.empty()) result.rateRatio = median(a) / median(b);
    if (relative) {
      a = relativeNow;
      b = relativeThen;
    }
    if (!run.unlike.empty() && !with.force) {
      result.change = "not comparable: " + whatDiffers(run.unlike);
      c.compared = result;
      continue;
    }
    if (a.empty() || b.empty()) {
      result.change = "no figures";
      c.compared = result;
      continue;
    }
    const Interval i = ratioInterval(a, b, with.seed);
    const double p = rankTestP(a, b);
    const double spread = std::max(coefficientOfVariation(a), coefficientOfVariation(b));
    result.ratio = CaseComparison::Ratio{i.ratio, i.low, i.high, p};
    // An interval inside the threshold rules out a change as large as it, however wide the spread.
    const bool inside = i.low > 1 - t && i.high < 1 + t;
    std::string verdict;
    if (smallestP(a.size(), b.size()) >= significance && !(inside && a.size() >= 4 && b.size() >= 4)) {
      // No ordering of so few repetitions could show a change, whatever their spread. (Four a side
      // whose interval lies inside the threshold are no change all the same.)
      const int needed = repetitionsNeeded(b.size(), significance, with.otherProgram);
      verdict = "too few repetitions for p < " + format("%.2g", significance) + ": needs " +
                (needed ? std::to_string(needed) : std::string("more than 1000"));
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
    result.change = verdict;
    c.compared = result;
  }
  for (const auto& [name, c] : old)
    if (!seen.count(name)) run.onlyBefore.push_back(name);
  now.compared = run;
}

std::vector<std::string> undecidedCases(const Run& compared) {
  std::vector<std::string> names;
  for (const auto& c : compared.cases)
    if (c.compared) {
      const std::string& change = c.compared->change;
      if (change.rfind("unsure", 0) == 0 || change.rfind("too few repetitions", 0) == 0) names.push_back(c.name());
    }
  return names;
}

std::string noisyAdvice(const Run& run) {
  size_t noisy = 0;
  for (const CaseResult& c : run.cases) noisy += c.noisy ? 1 : 0;
  if (noisy == 0) return "";
  return std::to_string(noisy) + " of " + std::to_string(run.cases.size()) +
         " cases noisy (their repetitions spread more than " + format("%g", run.context.thresholdPercent) +
         " %): pin the run to a few CPUs (taskset -c 2,3 vorbel-bench ...), close other programs, or give more "
         "--repetitions";
}

namespace {

// A field of the CSV: quoted where it holds a comma, a quote or a line break.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

// Terminal colours, for the parts of a line that say a case changed or is not valid.
constexpr const char* kRed = "\033[31m";
constexpr const char* kGreen = "\033[32m";
constexpr const char* kYellow = "\033[33m";
constexpr const char* kPlain = "\033[0m";

std::string painted(const std::string& text, const char* colour, bool on) { return on ? colour + text + kPlain : text; }

}  // namespace

std::string toCsv(const Run& run, bool /*colour*/) {
  std::ostringstream out;
  out << "case,test,mode,fullscreen,repetitions,median_fps,min_fps,max_fps,cv,spread,p50_ms,p95_ms,p99_ms,max_ms,"
         "drawing_ms,presenting_ms,waiting_ms,bound_fps,fraction_of_bound,valid,noisy,ratio,low,high,p,unlike,change\n";
  const std::string unlike = run.compared && !run.compared->unlike.empty() ? whatDiffers(run.compared->unlike) : "";
  for (const auto& c : run.cases) {
    const auto& f = c.fps;
    const auto& t = c.frameMs;
    out << '"' << c.name() << "\"," << c.what.test->name << ',' << modeText(c.what.mode) << ','
        << (c.what.fullscreen ? 1 : 0) << ',' << c.repetitions.size() << ',' << number(f.median) << ',' << number(f.min)
        << ',' << number(f.max) << ',' << number(f.cv) << ',' << number(f.spread) << ',' << number(t.p50) << ','
        << number(t.p95) << ',' << number(t.p99) << ',' << number(t.max) << ',' << number(c.drawMs) << ','
        << number(c.presentMs) << ',' << number(c.waitMs) << ',' << number(c.bound.fps) << ','
        << number(c.fractionOfBound) << ',' << (c.valid ? 1 : 0) << ',' << (c.noisy ? 1 : 0) << ',';
    if (c.compared && c.compared->ratio) {
      const auto& k = *c.compared->ratio;
      out << number(k.ratio) << ',' << number(k.low) << ',' << number(k.high) << ',' << number(k.p) << ',';
    } else {
      out << ",,,,";
    }
    if (c.compared)
      out << csvField(c.compared->inBoth ? unlike : "") << ',' << csvField(c.compared->change);
    else
      out << ',';
    out << '\n';
  }
  return out.str();
}

std::string toTable(const Run& run, bool colour) {
  std::ostringstream out;
  const auto& ctx = run.context;
  out << "host " << ctx.host << " (" << ctx.videoDriver << "), desktop " << ctx.desktopMode << ", " << ctx.cpu << "\n";
  // Rounds added for undecided cases give cases more repetitions than others.
  size_t fewest = SIZE_MAX, most = 0;
  for (const auto& c : run.cases) {
    fewest = std::min(fewest, c.repetitions.size());
    most = std::max(most, c.repetitions.size());
  }
  if (fewest < most)
    out << fewest << " to " << most;
  else
    out << ctx.repetitions;
  out << " repetitions of " << ctx.batches << " batches of 100 frames"
      << " (after " << ctx.warmup << " warm-up batches) per case\n";
  out << "memory:";
  for (const auto& b : ctx.bandwidth)
    out << " " << format("%.0f", double(b.bytes) / 1024) << " KiB fill " << format("%.1f", b.fillGbPerSecond)
        << " copy " << format("%.1f", b.copyGbPerSecond) << " GB/s;";
  out << "\n\n";
  char line[512];
  // A frame's time, split: drawing it, then showing it, which is presenting it and waiting for the
  // display to finish reading a buffer before it is drawn into again.
  std::snprintf(line, sizeof line, "%-34s %10s %10s %10s %6s %6s %8s %8s %8s %10s %8s %6s  %s\n", "case", "median fps",
                "min", "max", "cv %", "rep %", "p50 ms", "p99 ms", "draw ms", "present ms", "wait ms", "bound",
                "notes");
  out << line;
  const RunComparison* compared = run.compared ? &*run.compared : nullptr;
  for (const auto& c : run.cases) {
    // The notes, piece by piece: why not valid, noisy, the comparison and, for unlike runs, how.
    std::vector<std::string> notes;
    if (!c.valid) {
      std::string why = "not valid: ";
      // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about " " + a temporary string.
      for (size_t i = 0; i < c.invalid.size(); ++i) why.append(i ? ", " : "").append(c.invalid[i]);
      notes.push_back(painted(why, kYellow, colour));
    }
    if (c.noisy) notes.emplace_back("noisy");
    if (c.compared) {
      const auto& k = *c.compared;
      std::string text;
      if (k.ratio) {
        text = format("x%.3f", k.ratio->ratio);
        text += " [";
        text += format("%.3f", k.ratio->low);
        text += ", ";
        text += format("%.3f", k.ratio->high);
        text += "] ";
      }
      text += k.change == "slower"   ? painted(k.change, kRed, colour)
              : k.change == "faster" ? painted(k.change, kGreen, colour)
                                     : k.change;
      notes.push_back(text);
      if (k.inBoth && compared->forced) notes.push_back("compared all the same: " + whatDiffers(compared->unlike));
    }
    std::string joined;
    for (const std::string& n : notes) joined.append(joined.empty() ? "" : "; ").append(n);
    std::snprintf(line, sizeof line, "%-34s %10.1f %10.1f %10.1f %6.1f %6.1f %8.3f %8.3f %8.3f %10.3f %8.3f %5.0f%%  ",
                  c.name().c_str(), c.fps.median, c.fps.min, c.fps.max, 100 * c.fps.cv, 100 * c.fps.spread,
                  c.frameMs.p50, c.frameMs.p99, c.drawMs, c.presentMs - c.waitMs, c.waitMs, 100 * c.fractionOfBound);
    std::string row = line;
    row.append(joined);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out << row << "\n";
  }
  if (compared) {
    const auto& k = *compared;
    const std::string other = k.otherProgram ? "the other program " + k.file : k.file;
    out << "\ncompared with " << other << ": a change is a ratio at least " << format("%g", k.thresholdPercent)
        << " % from 1 whose 95 % interval excludes 1 and whose rank test over the repetitions gives p < "
        << format("%.2g", k.significance);
    if (k.looks > 1)
      out << " (" << format("%g", kSignificance) << " shared by " << k.looks
          << " looks, each after a round of repetitions for the cases still unsure)";
    out << "\n";
    // What differs and the names from the other file, shown as text whatever they hold.
    if (!k.unlike.empty()) {
      out << "the runs differ:";
      for (size_t i = 0; i < k.unlike.size(); ++i)
        out << (i ? ";" : "") << " " << k.unlike[i].what << " " << printable(k.unlike[i].now) << " here, "
            << printable(k.unlike[i].before) << (k.otherProgram ? " there" : " in " + printable(k.file));
      out << (k.forced ? " (compared all the same: --force)" : ": the cases are not comparable (--force compares them)")
          << "\n";
    }
    for (const auto& name : k.onlyBefore) out << "only in " << printable(k.file) << ": " << printable(name) << "\n";
  }
  return out.str();
}

}  // namespace bench
