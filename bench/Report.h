#pragma once
// The results of a run. Each repetition (a process of its own) gives its cases with every batch and
// frame; the run merges them (a context, one entry per case with each repetition's batches), which
// is written as a table for people, CSV, or the JSON of Google Benchmark (the formats of Formats.h,
// JSON in Json.h), and compared with an earlier run.

#include <string>
#include <vector>

#include "Results.h"

namespace bench {

// The versions of the libraries vorbel-bench draws and writes with, a line each ("SDL 2.26.5"):
// those it runs on, and of the X libraries (which do not tell) those it was built with.
std::string libraryVersions();
// What the machine was and did: host, driver, modes, CPU, libraries, load, frequency scaling,
// pinning, and the options of the run.
Context context(const Options& options);
// One repetition: its cases with every batch, every frame time and the bound, and the memory rates
// this process measured.
Repetition repetitionOf(const Context& context, const std::vector<Result>& results);
// The run, from its repetitions in order.
Run mergeRepetitions(const std::vector<Repetition>& repetitions, const Options& options);
// What a run is compared with, and how.
struct CompareWith {
  std::string name;           // the earlier run's file, or the other program
  bool otherProgram = false;  // --against: both sides gain repetitions together
  uint64_t seed = 1;
  double thresholdPercent = 5;
  int looks = 1;
  bool force = false;  // compare unlike runs all the same
};
// Adds to each case of `now` its comparison with the same case in `before`: the ratio of the
// repetitions' figures (see ratioInterval) with a bootstrap interval over the repetitions, the p-value
// of a rank test, and a verdict; and to `now` the cases found in only one of the two runs. A run
// that looks at its figures `looks` times (adding repetitions to the cases still unsure) tests at
// that share of the significance each time. Runs that differ in their likeness are not comparable,
// unless forced.
void compare(Run& now, const Baseline& before, const CompareWith& with);
// The significance each of `looks` looks tests at.
double significanceOf(int looks);
// The smallest p the rank test can give for `n` repetitions against `m`, every one of one side
// beyond every one of the other.
double smallestP(size_t n, size_t m);
// The fewest repetitions of this run that can reach p < `significance` against `m` of the earlier
// run, or, where both sides gain repetitions together, against as many; 0 when more than 1000.
int repetitionsNeeded(size_t m, double significance, bool together);
// The cases a comparison has left undecided (unsure, or too few repetitions to tell), by name.
std::vector<std::string> undecidedCases(const Run& compared);
// The one line of advice for a run with noisy cases, or empty.
std::string noisyAdvice(const Run& run);
// The formats' writers. Only the table has colours, and only when `colour`: terminal colours for
// faster and slower, and for cases that are not valid.
std::string toCsv(const Run& run, bool colour = false);
std::string toTable(const Run& run, bool colour = false);
std::string toGbench(const Run& run, bool colour = false);
std::string toSvg(const Run& run);

// Reads the JSON of an earlier run and checks every field a comparison reads; false, with one line
// in `error`, for anything else (missing, unreadable, a folder, not JSON, nested too deep, another
// schema, a field of the wrong type or out of range).
bool readResults(const std::string& path, Baseline* before, std::string* error);
bool checkResults(const std::string& text, Baseline* before, std::string* error);
// The text of such a file, read within the same limits; false, with one line in `error`.
bool readResultsText(const std::string& path, std::string* text, std::string* error);

}  // namespace bench
