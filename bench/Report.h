#pragma once
// The results of a run. Each repetition (a process of its own) gives its cases with every batch and
// frame; the run merges them (a context, one entry per case with each repetition's batches), which
// is written as a table for people, CSV, or the JSON of Google Benchmark (the formats of Formats.h,
// JSON in Json.h), and compared with an earlier run.

#include <string>
#include <vector>

#include "Results.h"

namespace bench {

// What the machine was and did: host, driver, modes, CPU, libraries, load, frequency scaling,
// pinning, and the options of the run.
Context context(const Options& options);
// One repetition: its cases with every batch, every frame time and the bound, and the memory rates
// this process measured.
Repetition repetitionOf(const Context& context, const std::vector<Result>& results);
// The run, from its repetitions in order.
Run mergeRepetitions(const std::vector<Repetition>& repetitions, const Options& options);
// Adds to each case of `now` its comparison with the same case in `before`: the ratio of the
// repetitions' figures (see ratioInterval) with a bootstrap interval over the repetitions, the p-value
// of a rank test, and a verdict; and to `now` the cases found in only one of the two runs. A run
// that looks at its figures `looks` times (adding repetitions to the cases still unsure) tests at
// that share of the significance each time.
void compare(Run& now, const Baseline& before, const std::string& beforeName, uint64_t seed, double thresholdPercent,
             int looks = 1);
// The cases a comparison has left undecided (unsure, or too few repetitions to tell), by name.
std::vector<std::string> undecidedCases(const Run& compared);
std::string toCsv(const Run& run);
std::string toTable(const Run& run);
std::string toGbench(const Run& run);
std::string toSvg(const Run& run);

// Reads the JSON of an earlier run and checks every field a comparison reads; false, with one line
// in `error`, for anything else (missing, unreadable, a folder, not JSON, nested too deep, another
// schema, a field of the wrong type or out of range).
bool readResults(const std::string& path, Baseline* before, std::string* error);
bool checkResults(const std::string& text, Baseline* before, std::string* error);
// The text of such a file, read within the same limits; false, with one line in `error`.
bool readResultsText(const std::string& path, std::string* text, std::string* error);

}  // namespace bench
