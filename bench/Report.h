#pragma once
// The results of a run. Each repetition (a process of its own) gives the JSON of its cases with
// every batch and frame; the run merges them into its JSON (a schema, the version, a context, one
// entry per case with each repetition's batches), which is written as JSON, CSV, a table for
// people, or the JSON of Google Benchmark, and compared with an earlier run.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Runner.h"

namespace bench {

// The schema a run's JSON follows; --compare reads only files of this schema.
extern const char* const kSchema;

// What the machine was and did: host, driver, modes, CPU, libraries, load, frequency scaling,
// pinning, and the options of the run.
nlohmann::json context(const Options& options);
// One repetition: its cases with every batch, every frame time and the bound.
nlohmann::json repetitionJson(const nlohmann::json& context, const std::vector<Result>& results);
// The run, from its repetitions in order.
nlohmann::json mergeRepetitions(const std::vector<nlohmann::json>& repetitions, const Options& options);
// Adds to each case of `now` its comparison with the same case in `before`: the ratio of the
// repetitions' figures (see ratioInterval) with a bootstrap interval over the repetitions, the p-value
// of a rank test, and a verdict; and to `now` the cases found in only one of the two runs. A run
// that looks at its figures `looks` times (adding repetitions to the cases still unsure) tests at
// that share of the significance each time.
void compare(nlohmann::json& now, const nlohmann::json& before, const std::string& beforeName, uint64_t seed,
             double thresholdPercent, int looks = 1);
// The cases a comparison has left undecided (unsure, or too few repetitions to tell), by name.
std::vector<std::string> undecidedCases(const nlohmann::json& compared);
std::string toCsv(const nlohmann::json& run);
std::string toTable(const nlohmann::json& run);
std::string toGbench(const nlohmann::json& run);
std::string toSvg(const nlohmann::json& run);

// Reads the JSON of an earlier run and checks it field by field; false, with one line in `error`,
// for anything else (missing, unreadable, a folder, not JSON, nested too deep, another schema,
// a field of the wrong type or out of range).
bool readResults(const std::string& path, nlohmann::json* run, std::string* error);
bool checkResults(const std::string& text, nlohmann::json* run, std::string* error);

}  // namespace bench
