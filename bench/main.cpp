// vorbel-bench: the four tests of Vorbel as a measured, scriptable benchmark. The process started
// by the user checks every input, then runs each repetition in a process of its own, merges what
// they measured, compares it with an earlier run and writes the results, all or nothing.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <new>
#include <set>

#include "Files.h"
#include "Options.h"
#include "Outputs.h"
#include "Report.h"
#include "Runner.h"
#include "gdi/DeviceContext.h"
#include "host/MemoryHost.h"
#include "host/SdlHost.h"

namespace {

using Clock = std::chrono::steady_clock;

int say(int status, const std::string& message) {
  std::fprintf(stderr, "vorbel-bench: %s\n", message.c_str());
  return status;
}

int badInput(const std::string& message) { return say(2, message); }

// The memory host's screen: a desktop of 1280 x 1024 at 32 bits, offering the usual sizes at every depth.
std::unique_ptr<host::MemoryHost> memoryHost() {
  auto h = std::make_unique<host::MemoryHost>();
  h->logCalls = false;  // a list of every call would grow with every frame
  h->desktop = h->mode = host::Mode{1280, 1024, 32};
  h->modes.clear();
  for (auto [w, ht] : {std::pair{1280, 1024}, {1024, 768}, {800, 600}, {640, 480}, {320, 240}})
    for (int bpp : {8, 16, 24, 32}) h->modes.push_back({w, ht, bpp});
  return h;
}

// The host and fonts of a process that draws, given back when it ends.
struct Machine {
  std::unique_ptr<host::Host> host;
  ~Machine() {
    if (!host) return;
    gdi::stopFonts();
    host::install(nullptr);
  }
  // 0 when ready, else the exit status after one line on standard error.
  int open(const bench::Options& o) {
    if (o.host == "memory") {
      host = memoryHost();
    } else {
      auto sdl = std::make_unique<host::SdlHost>();
      std::string error;
      if (!sdl->open(&error)) return say(1, "no graphical display to run on (" + error + "); try --host memory");
      host = std::move(sdl);
    }
    host::install(host.get());
    std::string error;
    if (!gdi::startFonts(96, &error)) {
      host::install(nullptr);
      host.reset();
      return say(1, "no font to draw text with: " + error);
    }
    return 0;
  }
};

int listModes(const bench::Options& o) {
  Machine m;
  if (int status = m.open(o)) return status;
  std::vector<host::Mode> offered;
  m.host->listModes(&offered);
  std::string text;
  for (const host::Mode& mode : offered) text += bench::modeText(mode) + "\n";
  if (!bench::writeAll(1, text.data(), text.size()))
    return say(1, std::string("cannot write to standard output: ") + std::strerror(errno));
  return 0;
}

// One repetition, in a process of its own: every case, then its JSON on standard output.
int runRepetition(bench::Options o) {
  Machine m;
  if (int status = m.open(o)) return status;
  std::vector<host::Mode> offered;
  m.host->listModes(&offered);
  const host::Mode desktop = m.host->desktopMode();
  if (o.modes.empty()) {
    // The sizes the dialog would list for a window, at the desktop's depth.
    for (int w : {320, 640, 800, 1024})
      if (w == 320 || desktop.width >= w) o.modes.push_back({w, w * 3 / 4, desktop.bitsPerPixel});
  }
  for (const host::Mode& mode : o.modes) {
    if (o.fullscreen) {
      if (std::find(offered.begin(), offered.end(), mode) == offered.end())
        return badInput("the display does not offer " + bench::modeText(mode) + " (see --list-modes)");
    } else if (mode.bitsPerPixel != desktop.bitsPerPixel || mode.width > desktop.width ||
               mode.height > desktop.height) {
      return badInput("a window of " + bench::modeText(mode) + " does not fit the desktop (" +
                      bench::modeText(desktop) + "): windows run at the desktop's depth");
    }
  }
  std::vector<bench::Case> cases;
  for (int t : o.tests)
    for (const host::Mode& mode : o.modes) cases.push_back(bench::Case{t, mode, o.fullscreen});

  // The progress line: from the first batch on, the time left in this repetition and the next.
  const bool progress = !o.quiet && isatty(2);
  const int perCase = o.warmup + o.batches;
  const int total = int(cases.size()) * perCase;
  int done = 0;
  size_t current = 0;
  const auto start = Clock::now();
  auto report = [&] {
    ++done;
    if (!progress) return;
    const double spent = std::chrono::duration<double>(Clock::now() - start).count();
    const double whole = spent / done * total;
    const double later = (o.repetitions - o.repetition) * (o.previousSeconds > 0 ? o.previousSeconds : whole);
    std::fprintf(stderr, "\r\033[Krepetition %d of %d, case %zu of %zu (%s): about %.0f s left", o.repetition,
                 o.repetitions, current + 1, cases.size(), cases[current].name().c_str(), whole - spent + later);
  };
  std::vector<bench::Result> results;
  for (current = 0; current < cases.size(); ++current) {
    std::string frameError;
    try {
      results.push_back(bench::runCase(cases[current], o, report, &frameError));
    } catch (const std::bad_alloc&) {
      bench::Result r;
      r.what = cases[current];
      r.failed = "out of memory";
      results.push_back(r);
    }
    if (!frameError.empty()) {
      if (progress) std::fputs("\r\033[K", stderr);
      // Named by where the frame was to go, not by the folder it waits in until the run is complete.
      const std::string staging = "/.vorbel-bench-frames.";
      const size_t at = frameError.find(staging);
      if (at != std::string::npos) {
        const size_t end = frameError.find('/', at + 1);
        if (end != std::string::npos) frameError.erase(at, end - at);
      }
      return say(1, frameError);
    }
    done = int(current + 1) * perCase;
  }
  if (progress) std::fputs("\r\033[K", stderr);
  const std::string text = bench::repetitionJson(bench::context(o), results).dump() + "\n";
  if (!bench::writeAll(1, text.data(), text.size()))
    return say(1, std::string("cannot hand the results on: ") + std::strerror(errno));
  return 0;
}

// What the run is doing, for its signal handler: the repetition's process to end with it.
volatile sig_atomic_t g_signal = 0;
volatile pid_t g_child = -1;

void onSignal(int sig) {
  g_signal = sig;
  if (g_child > 0) kill(g_child, SIGTERM);
}

// Ends the process by the signal that asked it to, after the caller tidied up.
[[noreturn]] void endBySignal() {
  const int sig = g_signal;
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);
}

struct Repetition {
  int status = 0;  // the exit status, or 128 + the signal
  std::string output;
};

// Runs `program` (this program's own file when empty) with `args`, its standard output kept.
Repetition runProcess(const std::string& program, const std::vector<std::string>& args) {
  Repetition r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return r.status = 1, say(1, std::string("cannot start a repetition: ") + std::strerror(errno)), r;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    r.status = say(1, std::string("cannot start a repetition: ") + std::strerror(errno));
    return r;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    dup2(fds[1], 1);
    std::vector<char*> argv;
    static char self[] = "vorbel-bench";
    argv.push_back(self);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.empty() ? "/proc/self/exe" : program.c_str(), argv.data());
    _exit(127);
  }
  g_child = pid;
  close(fds[1]);
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.output.append(buffer, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  g_child = -1;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

int run(const bench::Options& o) {
  // Every path first: nothing runs and nothing is written when one of them is wrong.
  for (const auto& [option, path] : {std::pair{"-o", &o.output}, {"--svg", &o.svg}}) {
    if (path->empty()) continue;
    const std::string problem = bench::outputProblem(*path);
    if (!problem.empty()) return badInput(problem);
  }
  if (!o.frames.empty()) {
    struct stat st;
    if (stat(o.frames.c_str(), &st) != 0) return badInput("--frames: no folder " + o.frames);
    if (!S_ISDIR(st.st_mode)) return badInput("--frames: " + o.frames + " is not a folder");
    if (access(o.frames.c_str(), W_OK | X_OK) != 0)
      return badInput("cannot write frames into " + o.frames + ": " + std::strerror(errno));
  }
  if (const std::string problem = bench::framesProblem(o); !problem.empty()) return badInput(problem);
  if (!o.against.empty()) {
    if (!o.compare.empty()) return badInput("--against and --compare: one comparison at a time");
    struct stat st;
    if (stat(o.against.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(o.against.c_str(), X_OK) != 0)
      return badInput("--against: " + o.against + " is not a program");
  }
  const std::pair<const char*, const std::string*> named[] = {
      {"-o", &o.output}, {"--svg", &o.svg}, {"--compare", &o.compare}, {"--against", &o.against}};
  for (size_t i = 0; i < std::size(named); ++i)
    for (size_t j = i + 1; j < std::size(named); ++j) {
      if (named[i].second->empty() || named[j].second->empty()) continue;
      const std::string a = bench::fileIdentity(*named[i].second), b = bench::fileIdentity(*named[j].second);
      if (!a.empty() && a == b)
        return badInput(std::string(named[i].first) + " and " + named[j].first + " name the same file (" +
                        *named[i].second + ")");
    }
  nlohmann::json before;
  if (!o.compare.empty()) {
    std::string error;
    if (!bench::readResults(o.compare, &before, &error)) return badInput("--compare: " + error);
  }

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string error, staging;
  if (!o.frames.empty()) {
    staging = bench::makeStagingFolder(o.frames, &error);
    if (staging.empty()) return say(1, error);
  }
  struct Tidy {
    std::string& staging;
    ~Tidy() {
      if (!staging.empty()) bench::removeStagingFolder(staging);
    }
  } tidy{staging};

  // With --against, the other program's repetitions run in turn with these, in the order AB BA AB..,
  // so that the machine's drift over the run falls on both alike. A round runs repetitions `from` to
  // `to` of `ro` and keeps of each the cases `keep` names (all when it is empty); 0 when it went well,
  // else the exit status after one line.
  std::vector<nlohmann::json> repetitions, theirs;
  double previous = 0;
  auto names = [](const nlohmann::json& rep) {
    std::vector<std::string> v;
    for (const auto& c : rep["cases"]) v.push_back(c.is_object() ? c.value("name", std::string()) : std::string());
    return v;
  };
  auto round = [&](const bench::Options& ro, int from, int to, const std::set<std::string>& keep) -> int {
    for (int i = from; i <= to; ++i) {
      const bool oursFirst = i % 2 == 1 || o.against.empty();
      for (int turn = 0; turn < (o.against.empty() ? 1 : 2); ++turn) {
        const bool ours = (turn == 0) == oursFirst;
        const std::string who = ours ? "repetition " : o.against + ": repetition ";
        const auto start = Clock::now();
        const Repetition r = runProcess(ours ? "" : o.against,
                                        bench::repetitionArguments(ro, i, previous, ours && i == o.repetitions ? staging : ""));
        if (ours) previous = std::chrono::duration<double>(Clock::now() - start).count();
        if (g_signal) {
          bench::removeStagingFolder(staging);
          staging.clear();
          endBySignal();
        }
        if (r.status == 2) return 2;  // bad input, found where the display is known, said by the repetition
        if (r.status > 128) {
          return say(1, who + std::to_string(i) + " of " + std::to_string(ro.repetitions) + " ended by " +
                            strsignal(r.status - 128));
        }
        if (r.status != 0) return 1;  // the repetition said why
        nlohmann::json j = nlohmann::json::parse(r.output, nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("cases") || !j["cases"].is_array())
          return say(1, who + std::to_string(i) + " handed on no results");
        if (!ours && j.value("schema", std::string()) != bench::kSchema)
          return say(1, "--against: " + o.against + " does not hand on results of the schema " + bench::kSchema);
        if (!keep.empty()) {
          nlohmann::json kept = nlohmann::json::array();
          for (auto& c : j["cases"])
            if (c.is_object() && keep.count(c.value("name", std::string()))) kept.push_back(std::move(c));
          j["cases"] = std::move(kept);
        }
        (ours ? repetitions : theirs).push_back(std::move(j));
      }
      // The same cases on both sides, in the same order, or the other program is not comparable.
      if (!o.against.empty() && names(repetitions.back()) != names(theirs.back()))
        return say(1, "--against: " + o.against + " ran other cases than this program");
    }
    return 0;
  };
  if (int status = round(o, 1, o.repetitions, {})) return status;

  nlohmann::json results = bench::mergeRepetitions(repetitions, o);
  if (!o.against.empty()) {
    // Looks at the figures after R, 2R, 4R .. repetitions: each following round runs only the cases
    // the last look left unsure, until none is or the limit is reached. The significance is shared
    // by every look the run may take.
    int looks = 1;
    for (int n = o.repetitions; n < o.maxRepetitions; n = std::min(2 * n, o.maxRepetitions)) ++looks;
    // What each look said of the cases it looked at, for the results.
    std::map<std::string, nlohmann::json> seen;
    std::set<std::string> looked;
    for (const auto& c : repetitions.front()["cases"]) looked.insert(c.value("name", std::string()));
    for (int n = o.repetitions;;) {
      results = bench::mergeRepetitions(repetitions, o);
      bench::compare(results, bench::mergeRepetitions(theirs, o), o.against, o.seed, o.threshold, looks);
      for (const auto& c : results["cases"])
        if (looked.count(c["name"].get<std::string>()) && c["compared"].contains("repetitions"))
          seen[c["name"].get<std::string>()].push_back(
              {{"repetitions", c["compared"]["repetitions"]}, {"change", c["compared"]["change"]}});
      const std::vector<std::string> unsure = bench::undecidedCases(results);
      looked = std::set<std::string>(unsure.begin(), unsure.end());
      if (unsure.empty() || n >= o.maxRepetitions) {
        for (auto& c : results["cases"])
          if (seen.count(c["name"].get<std::string>())) c["compared"]["looks"] = seen[c["name"].get<std::string>()];
        break;
      }
      bench::Options more = o;
      more.repetitions = o.maxRepetitions;
      more.tests.clear();
      more.modes.clear();
      for (const auto& c : results["cases"]) {
        if (std::find(unsure.begin(), unsure.end(), c["name"].get<std::string>()) == unsure.end()) continue;
        host::Mode mode;
        bench::parseMode(c["mode"].get<std::string>(), &mode);
        int test = 1;
        while (test < 4 && c["test"].get<std::string>() != bench::testName(test)) ++test;
        if (std::find(more.tests.begin(), more.tests.end(), test) == more.tests.end()) more.tests.push_back(test);
        if (std::find(more.modes.begin(), more.modes.end(), mode) == more.modes.end()) more.modes.push_back(mode);
      }
      std::sort(more.tests.begin(), more.tests.end());
      if (more.tests.size() > 1) more.tests = {1, 2, 3, 4};  // a repetition runs one test or all
      const int next = std::min(2 * n, o.maxRepetitions);
      if (int status = round(more, n + 1, next, std::set<std::string>(unsure.begin(), unsure.end()))) return status;
      n = next;
    }
  } else if (!before.is_null()) {
    bench::compare(results, before, o.compare, o.seed, o.threshold);
  }
  bool failed = false;
  for (const auto& c : results["cases"])
    if (!c["failed"].get<std::string>().empty()) {
      say(1, c["name"].get<std::string>() + ": could not be run: " + c["failed"].get<std::string>());
      failed = true;
    }
  const std::string text = o.format == "json"     ? results.dump(2) + "\n"
                           : o.format == "csv"    ? bench::toCsv(results)
                           : o.format == "gbench" ? bench::toGbench(results)
                                                  : bench::toTable(results);
  bench::Staging files;
  if (!o.output.empty() && !files.add(o.output, text, &error)) return say(1, error);
  if (!o.svg.empty() && !files.add(o.svg, bench::toSvg(results), &error)) return say(1, error);
  if (o.output.empty() && !bench::writeAll(1, text.data(), text.size()))
    return say(1, std::string("cannot write the results to standard output: ") + std::strerror(errno));
  // From here the run is complete: an interruption waits until every file has its name.
  sigset_t all, old;
  sigemptyset(&all);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&all, sig);
  sigprocmask(SIG_BLOCK, &all, &old);
  if (g_signal) {
    files.discard();
    bench::removeStagingFolder(staging);
    staging.clear();
    endBySignal();
  }
  if (!staging.empty()) files.addFolder(staging);
  staging.clear();
  const bool ok = files.commit(&error);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (!ok) return say(1, error);
  return failed ? 1 : 0;
}

}  // namespace

static int runMain(int argc, char** argv) {
  bench::Options options;
  std::string message;
  switch (bench::parse(argc, argv, &options, &message)) {
    case bench::Parsed::Exit:
      if (!bench::writeAll(1, message.data(), message.size()))
        return say(1, std::string("cannot write to standard output: ") + std::strerror(errno));
      return 0;
    case bench::Parsed::Error: return badInput(message);
    case bench::Parsed::Run: break;
  }
  if (options.repetition > 0) return runRepetition(options);
  if (options.listModes) {
    signal(SIGPIPE, SIG_IGN);
    return listModes(options);
  }
  return run(options);
}

int main(int argc, char** argv) {
  try {
    return runMain(argc, argv);
  } catch (const std::exception& e) {
    return say(1, std::string("stopped: ") + e.what());
  }
}
