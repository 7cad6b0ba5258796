/*
 * Carries one benchmark command from its options to an exit status. Each step returns an Outcome,
 * and a status other than 0 stops the run, with `run()` saying the message and returning the
 * status. `Measurement` launches repetitions and collects their cases, which `compareRun()` merges
 * and compares, measuring further rounds when the other program's figures leave cases undecided.
 * The staged frames folder passes from `take()`, which has frames written there, to `write()`,
 * which commits it with the other files.
 */
#include "Steps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "Files.h"
#include "Json.h"
#include "Outputs.h"
#include "Report.h"
#include "Stored.h"
#include "System.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Status 2 stands for a mistake in what was asked for; a step that fails by itself returns 1.
Outcome badInput(const std::string& message) { return {2, message}; }

std::vector<std::string> names(const Repetition& r) {
  std::vector<std::string> v;
  v.reserve(r.cases.size());
  for (const Result& c : r.cases) v.push_back(c.what.name());
  return v;
}

}  // namespace

// Stops at the first problem found. An empty option counts as not given and is skipped.
Outcome checkPaths(const Options& o) {
  for (const std::string* path : {&o.output, &o.svg}) {
    if (path->empty()) continue;
    const std::string problem = outputProblem(*path);
    if (!problem.empty()) return badInput(problem);
  }
  if (!o.frames.empty()) {
    struct stat st;
    if (stat(o.frames.c_str(), &st) != 0) return badInput("--frames: no folder " + o.frames);
    if (!S_ISDIR(st.st_mode)) return badInput("--frames: " + o.frames + " is not a folder");
    // Making an entry in a folder takes both write and search permission.
    if (access(o.frames.c_str(), W_OK | X_OK) != 0)
      return badInput("cannot write frames into " + o.frames + ": " + std::strerror(errno));
  }
  if (const std::string problem = framesProblem(o); !problem.empty()) return badInput(problem);
  if (!o.against.empty()) {
    if (!o.compare.empty()) return badInput("--against and --compare: one comparison at a time");
    struct stat st;
    // The test for a regular file matters because a folder usually passes the X_OK check too.
    if (stat(o.against.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(o.against.c_str(), X_OK) != 0)
      return badInput("--against: " + o.against + " is not a program");
  }
  const std::pair<const char*, const std::string*> named[] = {
      {"-o", &o.output}, {"--svg", &o.svg}, {"--compare", &o.compare}, {"--against", &o.against}};
  for (size_t i = 0; i < std::size(named); ++i)
    for (size_t j = i + 1; j < std::size(named); ++j) {
      if (named[i].second->empty() || named[j].second->empty()) continue;
      // Without the check for an empty identity, two different paths that both have none would
      // count as the same file.
      const std::string a = fileIdentity(*named[i].second), b = fileIdentity(*named[j].second);
      if (!a.empty() && a == b)
        return badInput(std::string(named[i].first) + " and " + named[j].first + " name the same file (" +
                        *named[i].second + ")");
    }
  return {};
}

// `*before` stays empty when there is no --compare and when reading fails, since the baseline is
// read into a local first. `compareRun()` takes an empty one to mean that there is nothing to
// compare with.
Outcome readBaseline(const Options& o, std::optional<Baseline>* before) {
  before->reset();
  if (o.compare.empty()) return {};
  Baseline read;
  std::string error;
  if (namesStoredRun(o.compare)) {
    if (Outcome stop = storedBaseline(o, &read); stop.status) return stop;
  } else if (!readResults(o.compare, &read, &error)) {
    return badInput("--compare: " + error);
  }
  *before = std::move(read);
  return {};
}

// The repetition counts at which the figures are looked at, doubling up to the limit: 5 with a
// limit of 30 gives 5, 10, 20, 30. Without --against there is one point. The count must be at
// least 1, as 0 doubled stays 0 and the loop would not end.
std::vector<int> lookPoints(const Options& o) {
  std::vector<int> points{o.repetitions};
  if (o.against.empty()) return points;
  while (points.back() < o.maxRepetitions) points.push_back(std::min(2 * points.back(), o.maxRepetitions));
  return points;
}

// Both ends are included. With --against the order swaps each repetition, so 1 and 2 run as ours,
// theirs, theirs, ours, and neither program has the first place throughout.
std::vector<Turn> turnsOf(const Options& o, int from, int to) {
  std::vector<Turn> turns;
  for (int i = from; i <= to; ++i) {
    if (o.against.empty()) {
      turns.push_back({i, true});
      continue;
    }
    const bool oursFirst = i % 2 == 1;
    turns.push_back({i, oursFirst});
    turns.push_back({i, !oursFirst});
  }
  return turns;
}

// Tests and modes are collected separately, so a round can cover more than the undecided cases:
// one test undecided in one mode and a second in another bring every test in both modes. `take()`
// drops the surplus by name.
Options roundOf(const Options& o, const Run& run, const std::vector<std::string>& undecided) {
  Options more = o;
  more.repetitions = o.maxRepetitions;
  more.tests.clear();
  more.modes.clear();
  for (const CaseResult& c : run.cases) {
    if (std::find(undecided.begin(), undecided.end(), c.name()) == undecided.end()) continue;
    if (std::find(more.tests.begin(), more.tests.end(), c.what.test) == more.tests.end())
      more.tests.push_back(c.what.test);
    if (std::find(more.modes.begin(), more.modes.end(), c.what.mode) == more.modes.end())
      more.modes.push_back(c.what.mode);
  }
  if (more.tests.size() > 1) {  // a repetition runs one test or all
    more.tests.clear();
    for (const Test& t : allTests()) more.tests.push_back(&t);
  }
  return more;
}

Outcome FramesFolder::open(const Options& o) {
  discard();
  if (o.frames.empty()) return {};
  std::string error;
  path_ = makeStagingFolder(o.frames, &error);
  if (path_.empty()) return {1, error};
  return {};
}

// Clearing the path passes the folder on: a later `discard()` then leaves it alone.
void FramesFolder::handTo(Staging& files) {
  if (path_.empty()) return;
  files.addFolder(path_);
  path_.clear();
}

void FramesFolder::discard() {
  if (path_.empty()) return;
  removeStagingFolder(path_);
  path_.clear();
}

// Takes turns one repetition at a time, so that the last entries of `ours_` and `theirs_` belong
// to the same repetition when their names are compared.
Outcome Measurement::measure(const Options& round, int from, int to, const std::set<std::string>& keep) {
  for (int i = from; i <= to; ++i) {
    for (const Turn& turn : turnsOf(options_, i, i))
      if (Outcome stop = take(round, turn, keep); stop.status) return stop;
    // The same cases on both sides, in the same order, or the other program is not comparable.
    if (!options_.against.empty() && names(ours_.back()) != names(theirs_.back()))
      return {1, "--against: " + options_.against + " ran other cases than this program"};
  }
  return {};
}

Outcome Measurement::take(const Options& round, const Turn& turn, const std::set<std::string>& keep) {
  const Options& o = options_;
  const int i = turn.repetition;
  const std::string who = turn.ours ? "repetition " : o.against + ": repetition ";
  const auto start = Clock::now();
  // Frames come from this program's last repetition of the first round. With 5 repetitions that is
  // number 5; further rounds start at 6 and so write none.
  const Finished r =
      launch_(turn.ours ? "" : o.against,
              repetitionArguments(round, i, previousSeconds_, turn.ours && i == o.repetitions ? frames_.path() : ""));
  if (turn.ours) previousSeconds_ = std::chrono::duration<double>(Clock::now() - start).count();
  // Asked before the result is looked at, or an interruption that also ended the launched program
  // would be reported as that program's failure.
  if (caughtSignal()) {
    frames_.discard();
    endBySignal();
  }
  if (!r.error.empty()) return {1, r.error};
  if (r.status == 2) return {2, ""};  // bad input, found where the display is known, said by the repetition
  // A status above 128 is read as 128 plus a signal number: 139 gives 11, a segmentation fault.
  if (r.status > 128)
    return {1, who + std::to_string(i) + " of " + std::to_string(round.repetitions) + " ended by " +
                   strsignal(r.status - 128)};
  if (r.status != 0) return {1, ""};  // the repetition said why
  // Parsing without exceptions yields a discarded value on bad text. `j` is const, so each key
  // must be known to exist before `[]` reads it.
  const nlohmann::json j = nlohmann::json::parse(r.output, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("cases") || !j["cases"].is_array())
    return {1, who + std::to_string(i) + " handed on no results"};
  if (!turn.ours && (!j.contains("schema") || j["schema"] != kSchema))
    return {1, "--against: " + o.against + " does not hand on results of the schema " + kSchema};
  Repetition repetition;
  std::string error;
  if (!fromJson(j, turn.ours, &repetition, &error))
    return {1, who + std::to_string(i) + " handed on results that do not read: " + error};
  // An empty `keep` keeps every case.
  if (!keep.empty()) std::erase_if(repetition.cases, [&](const Result& c) { return !keep.count(c.what.name()); });
  (turn.ours ? ours_ : theirs_).push_back(std::move(repetition));
  return {};
}

Outcome compareRun(const Options& o, const std::optional<Baseline>& before, Measurement& measured, Run* run) {
  *run = mergeRepetitions(measured.ours(), o);
  if (o.against.empty()) {
    if (before) compare(*run, *before, before->name.empty() ? o.compare : before->name, o.seed, o.threshold);
    return {};
  }
  // Looks at the figures after R, 2R, 4R .. repetitions: each following round runs only the cases
  // the last look left unsure, until none is or the limit is reached. The significance is shared
  // by every look the run may take.
  const std::vector<int> points = lookPoints(o);
  const int looks = int(points.size());
  // What each look said of the cases it looked at, for the results.
  std::map<std::string, std::vector<Look>> seen;
  // The cases the current look is about: at first all of them, then those the look before left
  // unsure.
  std::set<std::string> looked;
  for (const Result& c : measured.ours().front().cases) looked.insert(c.what.name());
  for (size_t k = 0;; ++k) {
    *run = mergeRepetitions(measured.ours(), o);
    compare(*run, baselineOf(mergeRepetitions(measured.theirs(), o)), o.against, o.seed, o.threshold, looks);
    // A case settled earlier gained no repetitions in this round, so its look is not recorded
    // again.
    for (const CaseResult& c : run->cases)
      if (looked.count(c.name()) && c.compared->inBoth)
        seen[c.name()].push_back({c.compared->repetitions, c.compared->change});
    const std::vector<std::string> unsure = undecidedCases(*run);
    looked = std::set<std::string>(unsure.begin(), unsure.end());
    if (unsure.empty() || k + 1 == points.size()) {
      for (CaseResult& c : run->cases)
        if (seen.count(c.name())) c.compared->looks = seen[c.name()];
      return {};
    }
    // With points 5, 10, 20 the first pass measures 6 to 10 and the second 11 to 20. The end test
    // above keeps `points[k + 1]` in range.
    if (Outcome stop = measured.measure(roundOf(o, *run, unsure), points[k] + 1, points[k + 1], looked); stop.status)
      return stop;
  }
}

// Only builds the texts in memory. A case that could not be run is listed as a failure, and the
// results are still produced.
Outputs report(const Options& o, const Run& run) {
  Outputs out;
  for (const CaseResult& c : run.cases)
    if (!c.failed.empty()) out.failures.push_back(c.name() + ": could not be run: " + c.failed);
  out.text = o.format->write(run);
  if (!o.svg.empty()) out.svg = toSvg(run);
  return out;
}

Outcome write(const Options& o, const Outputs& out, FramesFolder& frames) {
  std::string error;
  Staging files;
  // Files are staged before standard output is written, so a file that cannot be staged stops the
  // step before anything is printed.
  if (!o.output.empty() && !files.add(o.output, out.text, &error)) return {1, error};
  if (!o.svg.empty() && !files.add(o.svg, out.svg, &error)) return {1, error};
  if (o.output.empty() && !writeAll(1, out.text.data(), out.text.size()))
    return {1, std::string("cannot write the results to standard output: ") + std::strerror(errno)};
  // From here the run is complete: an interruption waits until every file has its name.
  bool ok = false;
  {
    // The check for a signal comes after the hold begins; made before it, it would miss one
    // arriving in between.
    const SignalsHeld held;
    if (caughtSignal()) {
      files.discard();
      frames.discard();
      endBySignal();
    }
    // Handed over after the check, so that until then `frames.discard()` can still remove the
    // folder.
    frames.handTo(files);
    ok = files.commit(&error);
  }
  if (!ok) return {1, error};
  return {};
}

int run(const Options& o) {
  // An empty message prints nothing, as when a repetition has already explained its own failure.
  auto said = [](const Outcome& outcome) {
    if (!outcome.message.empty()) say(outcome.status, outcome.message);
    return outcome.status;
  };
  // Every path first: nothing runs and nothing is written when one of them is wrong.
  std::optional<Baseline> before;
  if (Outcome stop = checkPaths(o); stop.status) return said(stop);
  if (Outcome stop = readBaseline(o, &before); stop.status) return said(stop);

  // In place before the frames folder is made, so that an interruption during measuring can be
  // noticed and the folder removed.
  catchSignals();
  FramesFolder frames;
  if (Outcome stop = frames.open(o); stop.status) return said(stop);
  Measurement measured(o, frames);
  if (Outcome stop = measured.measure(o, 1, o.repetitions); stop.status) return said(stop);
  Run results;
  if (Outcome stop = compareRun(o, before, measured, &results); stop.status) return said(stop);

  // Set after `compareRun()`, which assigns the whole `Run` and would overwrite these fields.
  results.uid = newUid();
  results.label = o.label;
  System system = machineSystem();
  describeDisplay(&system, o.host, results.context.videoDriver);
  results.system = system;

  const Outputs outputs = report(o, results);
  for (const std::string& line : outputs.failures) say(1, line);
  // The results are written, then kept: a store that fails loses none of what -o asked for, and
  // outputs that fail lose nothing the store would have kept.
  const Outcome written = write(o, outputs, frames);
  const Outcome kept = o.noStore ? Outcome{} : keep(o, results);
  // Both messages are said when both steps fail, but the status of the writing is returned.
  if (written.status) {
    said(written);
    said(kept);
    return written.status;
  }
  if (kept.status) return said(kept);
  return outputs.failures.empty() ? 0 : 1;
}

}  // namespace bench
