#pragma once
// The results as JSON, where they leave a process or reach a file: a repetition handed on to the
// process that started it, and the run written with --format json. Inside the program they are the
// structs of Results.h; their keys are spelled here only.

#include <nlohmann/json.hpp>

#include <string>

#include "Results.h"

namespace bench {

// What a repetition hands on, on its standard output.
nlohmann::json toJson(const Repetition& repetition);
// A repetition handed on by a process, checked field by field; false, with the first field found
// wrong in `error`, for anything else. The context is read only `withContext` (the other program's
// of --against is not used).
bool fromJson(const nlohmann::json& j, bool withContext, Repetition* repetition, std::string* error);

// The run, as --format json writes it.
nlohmann::json toJson(const Run& run);
// A run as toJson wrote it (its comparison left out), checked field by field; false, with the first
// field found wrong in `error`. What reads a file checks it with checkResults first.
bool fromJson(const nlohmann::json& j, Run* run, std::string* error);

// A case of a run, and a run's context, each on its own: how the store keeps them.
nlohmann::json toJson(const CaseResult& c);
bool fromJson(const nlohmann::json& j, CaseResult* c, std::string* error);
nlohmann::json toJson(const Context& context);
bool fromJson(const nlohmann::json& j, Context* context, std::string* error);

}  // namespace bench
