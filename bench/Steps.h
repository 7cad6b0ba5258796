#pragma once
// A run of vorbel-bench, step by step: check what it was given, plan its rounds of repetitions,
// measure them (each repetition a process of its own), compare, report and write, all or nothing.
// run() takes the steps in that order; each can be taken on its own.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Options.h"
#include "Process.h"
#include "Results.h"

namespace bench {

// How a step ended: status 0 to go on; else the exit status and the one line that says why (empty
// when a repetition said it already).
struct Outcome {
  int status = 0;
  std::string message;
};

// The whole run: the steps below in order; its exit status, after saying why on standard error.
int run(const Options& options);

// Check. Every path an option names, before anything runs: an output that cannot be written, a
// --frames that is not a writable folder, an --against that is not a program or comes with
// --compare, two options that name the same file. Status 2 for the first found wrong.
Outcome checkPaths(const Options& options);
// The earlier run of --compare, read and checked; status 2 when it cannot be.
Outcome readBaseline(const Options& options, std::optional<Baseline>* before);

// Plan. The numbers of repetitions after which the run looks at its figures: --repetitions, then,
// with --against, twice as many each time up to --max-repetitions.
std::vector<int> lookPoints(const Options& options);
// The processes of repetitions `from` to `to`, in order: with --against each repetition of this
// program and one of the other's, in the order AB BA AB.., so that the machine's drift over the run
// falls on both alike.
struct Turn {
  int repetition = 0;
  bool ours = true;
  bool operator==(const Turn&) const = default;
};
std::vector<Turn> turnsOf(const Options& options, int from, int to);
// The options of a round of only the cases `undecided` names: their modes and their test (a
// repetition runs one test or all of them), up to --max-repetitions.
Options roundOf(const Options& options, const Run& run, const std::vector<std::string>& undecided);

// The folder the frames of the last repetition are written into, beside --frames, until the run
// is complete; none without --frames. What is not handed to the run's files is removed.
class Staging;

class FramesFolder {
 public:
  FramesFolder() = default;
  FramesFolder(const FramesFolder&) = delete;
  FramesFolder& operator=(const FramesFolder&) = delete;
  ~FramesFolder() { discard(); }
  Outcome open(const Options& options);
  const std::string& path() const { return path_; }
  // Its frames take their names with the run's other files, all or nothing.
  void handTo(Staging& files);
  void discard();

 private:
  std::string path_;
};

// Measure. The repetitions run so far, this program's and, with --against, the other's.
class Measurement {
 public:
  Measurement(const Options& options, FramesFolder& frames, Launch launch = runProcess)
      : options_(options), frames_(frames), launch_(std::move(launch)) {}
  // Runs repetitions `from` to `to` of `round`, keeping of each the cases `keep` names (all when
  // it is empty). A process that fails, hands on no results or (the other program) results of
  // another schema or other cases stops the run.
  Outcome measure(const Options& round, int from, int to, const std::set<std::string>& keep = {});
  const std::vector<Repetition>& ours() const { return ours_; }
  const std::vector<Repetition>& theirs() const { return theirs_; }

 private:
  Outcome take(const Options& round, const Turn& turn, const std::set<std::string>& keep);
  const Options& options_;
  FramesFolder& frames_;
  Launch launch_;
  double previousSeconds_ = 0;  // how long this program's last repetition took
  std::vector<Repetition> ours_, theirs_;
};

// Compare. The run merged from the repetitions measured; with --compare, compared with the earlier
// run; with --against, compared with the other program's after each round, running rounds of more
// repetitions for the cases still undecided until none is or --max-repetitions is reached.
Outcome compareRun(const Options& options, const std::optional<Baseline>& before, Measurement& measured, Run* run);

// Report. What the run writes, and the cases that could not be run.
struct Outputs {
  std::string text;                   // in the format of --format
  std::string svg;                    // with --svg
  std::vector<std::string> failures;  // one line each
};
Outputs report(const Options& options, const Run& run);

// Write. The outputs, whole or not at all: -o (else standard output) and --svg, then the frames
// take their names. Status 1 when one cannot be written.
Outcome write(const Options& options, const Outputs& outputs, FramesFolder& frames);

}  // namespace bench
