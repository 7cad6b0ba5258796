#include "Machine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "Files.h"
#include "Json.h"
#include "Process.h"
#include "Report.h"
#include "Runner.h"
#include "gdi/DeviceContext.h"
#include "host/MemoryHost.h"
#include "host/SdlHost.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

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
  int open(const Options& o) {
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

}  // namespace

int listModes(const Options& o) {
  Machine m;
  if (int status = m.open(o)) return status;
  std::vector<host::Mode> offered;
  m.host->listModes(&offered);
  std::string text;
  for (const host::Mode& mode : offered) text += modeText(mode) + "\n";
  if (!writeAll(1, text.data(), text.size()))
    return say(1, std::string("cannot write to standard output: ") + std::strerror(errno));
  return 0;
}

// One repetition, in a process of its own: every case, then its JSON on standard output.
int runRepetition(Options o) {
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
        return say(2, "the display does not offer " + modeText(mode) + " (see --list-modes)");
    } else if (mode.bitsPerPixel != desktop.bitsPerPixel || mode.width > desktop.width ||
               mode.height > desktop.height) {
      return say(2, "a window of " + modeText(mode) + " does not fit the desktop (" + modeText(desktop) +
                        "): windows run at the desktop's depth");
    }
  }
  std::vector<Case> cases;
  for (const Test* t : o.tests)
    for (const host::Mode& mode : o.modes) cases.push_back(Case{t, mode, o.fullscreen});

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
  std::vector<Result> results;
  for (current = 0; current < cases.size(); ++current) {
    std::string frameError;
    try {
      results.push_back(runCase(cases[current], o, report, &frameError));
    } catch (const std::bad_alloc&) {
      Result r;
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
  const std::string text = toJson(repetitionOf(context(o), results)).dump() + "\n";
  if (!writeAll(1, text.data(), text.size()))
    return say(1, std::string("cannot hand the results on: ") + std::strerror(errno));
  return 0;
}

}  // namespace bench
