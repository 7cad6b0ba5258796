// vorbel-bench: the four tests of Vorbel as a measured, scriptable benchmark. The process started
// by the user checks every input, then runs each repetition in a process of its own, merges what
// they measured, compares it with an earlier run and writes the results, all or nothing (Steps.h).

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "Commands.h"
#include "Files.h"
#include "Machine.h"
#include "Options.h"
#include "Process.h"
#include "Steps.h"

static int runMain(int argc, char** argv) {
  if (bench::isCommand(argc, argv)) return bench::runCommand(argc, argv);
  bench::Options options;
  std::string message;
  switch (bench::parse(argc, argv, &options, &message)) {
    case bench::Parsed::Exit:
      if (!bench::writeAll(1, message.data(), message.size()))
        return bench::say(1, std::string("cannot write to standard output: ") + std::strerror(errno));
      return 0;
    case bench::Parsed::Error: return bench::say(2, message);
    case bench::Parsed::Run: break;
  }
  if (options.repetition > 0) return bench::runRepetition(options);
  if (options.listModes) {
    signal(SIGPIPE, SIG_IGN);
    return bench::listModes(options);
  }
  return bench::run(options);
}

int main(int argc, char** argv) {
  try {
    return runMain(argc, argv);
  } catch (const std::exception& e) {
    return bench::say(1, std::string("stopped: ") + e.what());
  }
}
