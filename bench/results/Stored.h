#pragma once
// vorbel-bench's runs in the store: a run as the store's records and back, the store the options
// name opened, and a run kept there.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Options.h"
#include "Results.h"
#include "Steps.h"
#include "Store.h"

namespace bench {

// The run's records: its context, system and every case as JSON (Json.h), each repetition's
// batches as rows. Its comparison is not kept: it is made again when asked for.
store::Run toRecord(const Run& run);
// The run of the records, checked as a file is; false, with one line in `error`, for records
// another program changed so that they no longer make a run.
bool fromRecord(const store::Run& record, Run* run, std::string* error);

// A uid for a new run: 128 random bits in hex.
std::string newUid();
// The uid of a run written by a build that gave none: made from what it holds, so that the same
// file imported twice is the same run.
std::string contentUid(const Run& run);
// Whether `date` is a date of the form the store sorts: "2024-05-01T10:00:00Z".
bool isStoreDate(const std::string& date);

// The store of `options` opened; throws store::Error.
std::unique_ptr<store::Store> openStore(const Options& options);

// Keeps the run in the store of `options`: status 1, with the line that says why, when it cannot.
// Says which run it became when standard error is a terminal.
Outcome keep(const Options& options, const Run& run);
// The earlier run of --compare ID or --compare last, from the store.
Outcome storedBaseline(const Options& options, Baseline* before);
// Whether --compare names a stored run (an id or last) rather than a file.
bool namesStoredRun(const std::string& compare);

// The stored run `text` names: an id, or "last", the newest run of the options' label. False with
// one line in `error` and `status` 2 for no such run, 1 for a store that could not be read.
bool findRun(store::Store& s, const Options& options, const std::string& text, Run* run, int* status,
             std::string* error, int64_t* id = nullptr);

}  // namespace bench
