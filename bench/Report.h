#pragma once
// The results of a run: JSON (a context, then one entry per case with its batches), CSV, a table for
// people, a comparison with an earlier run, and an SVG bar chart.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Runner.h"

namespace bench {

nlohmann::json context(const Options& options, const Bandwidth& bandwidth);
nlohmann::json toJson(const nlohmann::json& context, const std::vector<Result>& results);
// Adds to each case of `now` its ratio to the same case in `before`, with a bootstrap interval.
void compare(nlohmann::json& now, const nlohmann::json& before, uint64_t seed);
std::string toCsv(const nlohmann::json& run);
std::string toTable(const nlohmann::json& run);
std::string toSvg(const nlohmann::json& run);

}  // namespace bench
