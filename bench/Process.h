#pragma once
// The processes of a run: a repetition started as a process of its own, and the signals that end
// the run, which end the repetition running with it.

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Says `message` in one line on standard error, as vorbel-bench; returns `status`.
int say(int status, const std::string& message);

// How a process ended, and what it wrote on its standard output.
struct Finished {
  int status = 0;  // the exit status, or 128 + the signal
  std::string output;
  std::string error;  // why it could not be started, when it could not
};

// Starts a process and waits for it to end: `program` with `args`, this program when `program` is empty.
using Launch = std::function<Finished(const std::string& program, const std::vector<std::string>& args)>;
Finished runProcess(const std::string& program, const std::vector<std::string>& args);

// From here on SIGINT, SIGTERM and SIGHUP are noted, and passed on to the process running, instead
// of ending this one at once; SIGPIPE is ignored.
void catchSignals();
// The signal that asked the run to end, or 0.
int caughtSignal();
// Ends the process by the signal that asked it to, after the caller tidied up.
[[noreturn]] void endBySignal();

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that what it guards completes.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace bench
