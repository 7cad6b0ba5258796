#pragma once
// The results of a run as they travel through vorbel-bench: what one repetition (a process of its
// own) measured, the run those repetitions merge into, its comparison with an earlier run, and the
// earlier run as a comparison reads it. They become JSON only where they leave the process or a file
// (Json.h), and the earlier run is read back from JSON only in Validate.cpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Runner.h"
#include "System.h"

namespace bench {

// The schema a run's JSON follows; --compare reads only files of this schema.
extern const char* const kSchema;

struct LoadAverage {
  double one = 0, five = 0, fifteen = 0;
};

// The CPUs the process may run on; unknown where the machine does not tell.
struct Affinity {
  std::optional<int> cpus;
  std::optional<bool> pinned;  // fewer than the machine has
};

// Frequency scaling and boost, each unknown where the machine does not tell.
struct CpuFrequency {
  std::optional<std::string> governor;
  std::optional<double> mhz;
  std::optional<bool> boost;
};

// A cache of the first CPU, as the machine describes it.
struct Cache {
  std::string type;  // "Data", "Instruction" or "Unified"
  int level = 0;
  int64_t bytes = 0;
  int sharing = 0;  // the CPUs that share it
};

// The best fill and copy rates of one buffer size.
struct MemoryRates {
  size_t bytes = 0;
  double fillGbPerSecond = 0, copyGbPerSecond = 0;
};

// What the machine was and did, and the options of the run.
struct Context {
  std::string host, videoDriver, desktopMode;
  int desktopDpi = 96;
  std::vector<std::string> displayModes;
  std::string presentPath, surfaces;
  std::string cpu;
  unsigned cpus = 0;
  Affinity affinity;
  CpuFrequency cpuFrequency;
  std::optional<double> cpuMhz;  // the first CPU's clock: its greatest, or else what the kernel last saw
  std::vector<Cache> caches;
  std::vector<std::optional<LoadAverage>> loadAverage;  // one a repetition
  std::string machine, compiler;
  std::vector<std::string> libraries;
  std::string date, commandLine;
  bool readout = true;
  int batches = 0, warmup = 0;
  size_t repetitions = 0;
  std::vector<MemoryRates> bandwidth;  // by buffer size
  // The run's, set when its repetitions are merged.
  uint64_t seed = 0;
  double thresholdPercent = 0;
};

// One repetition: every batch and frame of its cases.
struct Repetition {
  std::string version;  // of the program that ran it; empty where it did not say
  Context context;
  std::vector<Result> cases;
};

// A case's figures in one repetition of the run.
struct RepetitionFigures {
  double median = 0;  // of its batches' rates
  std::vector<double> batches;
  std::vector<int> preempted;
  // The bound after each batch, and the median of the batches' rates over them: what --compare
  // tests, where every batch has its bound.
  std::vector<double> batchBounds;
  std::optional<double> relative;
  std::vector<double> batchCpuSeconds;  // the process's CPU time over each batch, where it was measured
};

// What a look at the figures said of a case, with --against.
struct Look {
  size_t repetitions = 0;
  std::string change;
};

// A case compared with the same case of an earlier run.
struct CaseComparison {
  std::string change;  // the verdict
  // The rest is there for a case of both runs.
  bool inBoth = false;
  double beforeMedian = 0;
  std::vector<double> beforeRepetitions;  // the earlier run's repetition medians
  std::vector<double> beforeRelatives;    // and their relative rates, where it has them
  size_t repetitions = 0;                 // of this run
  bool beforeValid = false;
  std::string measure;  // "relative to the machine's speed" or "rate"
  std::optional<double> rateRatio;
  // The ratio of this run's figures to the earlier one's, its interval and the rank test's p,
  // where both runs have figures.
  struct Ratio {
    double ratio = 0, low = 0, high = 0, p = 1;
  };
  std::optional<Ratio> ratio;
  std::optional<std::vector<Look>> looks;
};

struct FpsFigures {
  double median = 0, min = 0, max = 0;
  double cv = 0;      // of every batch
  double spread = 0;  // of the repetitions' medians
};

struct FrameTimes {
  double p50 = 0, p95 = 0, p99 = 0, max = 0;
};

// A case of the run: its repetitions merged.
struct CaseResult {
  Case what;
  bool valid = true;
  std::vector<std::string> invalid;  // why not valid, sorted
  std::string failed;                // why it could not be run, in some repetition
  // What the first repetition obtained.
  int width = 0, height = 0, bitsPerPixel = 0;
  bool modeChanged = false, emulated = false;
  FpsFigures fps;
  FrameTimes frameMs;
  double drawMs = 0, presentMs = 0, waitMs = 0;  // presentMs includes waitMs
  Bound bound;                                   // its fps the median of the repetitions' bounds
  double fractionOfBound = 0;
  std::vector<RepetitionFigures> repetitions;
  // The repetitions' medians spread (fps.spread) more than the run's threshold.
  bool noisy = false;
  std::optional<CaseComparison> compared;
  std::string name() const { return what.name(); }
};

// What two runs must share to be compared: where and how they ran, and the program that ran them.
// An empty field is unknown (a file or program that did not say) and differs from nothing.
struct Likeness {
  std::string host, videoDriver, desktopMode, cpu, presentPath, version;
};
struct Difference {
  std::string what;  // "host", "video driver", "desktop mode", "CPU model", "present path", "vorbel-bench version"
  std::string now, before;
};
// The fields in which two runs differ, in the order above.
std::vector<Difference> differences(const Likeness& now, const Likeness& before);

// The comparison of the run as a whole.
struct RunComparison {
  std::string file;           // the earlier run's file, or the other program
  bool otherProgram = false;  // with --against
  std::vector<Difference> unlike;
  bool forced = false;  // unlike runs compared all the same (--force)
  double thresholdPercent = 0;
  double significance = 0;  // of each look
  int looks = 1;
  uint64_t seed = 0;
  std::vector<std::string> onlyBefore, onlyNow;  // case names
};

struct Run {
  std::string version;
  // Who the run is wherever it is kept (the same run stored or imported twice is kept once), what
  // it is called (--label), and the system it ran on; a file of an earlier build may lack them.
  std::string uid, label;
  std::optional<System> system;
  Context context;
  std::vector<CaseResult> cases;
  std::optional<RunComparison> compared;
};

// An earlier run as a comparison reads it: an earlier run's file (of which only these fields are
// checked and read) or the other program's repetitions with --against.
struct Baseline {
  Likeness likeness;
  struct Case {
    std::string name;
    bool valid = true;
    std::vector<RepetitionFigures> repetitions;
  };
  std::vector<Case> cases;
  std::string name;  // how a comparison names it, when not by what --compare said: "run 12"
};

Likeness likenessOf(const Run& run);
Baseline baselineOf(const Run& run);

}  // namespace bench
