// vorbel-bench: the four tests of Vorbel as a measured, scriptable benchmark.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "Options.h"
#include "Report.h"
#include "Runner.h"
#include "gdi/DeviceContext.h"
#include "host/MemoryHost.h"
#include "host/SdlHost.h"

namespace {

int badInput(const std::string& message) {
  std::fprintf(stderr, "vorbel-bench: %s\n", message.c_str());
  return 2;
}

bool writable(const std::string& path) {
  std::ofstream f(path, std::ios::app);
  return bool(f);
}

// The memory host's screen: a desktop of 1280 x 1024 at 32 bits, offering the usual sizes at every depth.
std::unique_ptr<host::MemoryHost> memoryHost() {
  auto h = std::make_unique<host::MemoryHost>();
  h->desktop = h->mode = host::Mode{1280, 1024, 32};
  h->modes.clear();
  for (auto [w, ht] : {std::pair{1280, 1024}, {1024, 768}, {800, 600}, {640, 480}, {320, 240}})
    for (int bpp : {8, 16, 24, 32}) h->modes.push_back({w, ht, bpp});
  return h;
}

int run(int argc, char** argv) {
  bench::Options options;
  std::string message;
  switch (bench::parse(argc, argv, &options, &message)) {
    case bench::Parsed::Exit: std::fputs(message.c_str(), stdout); return 0;
    case bench::Parsed::Error: return badInput(message);
    case bench::Parsed::Run: break;
  }
  nlohmann::json before;
  if (!options.compare.empty()) {
    std::ifstream in(options.compare);
    if (!in) return badInput("cannot read " + options.compare);
    before = nlohmann::json::parse(in, nullptr, false);
    if (before.is_discarded() || !before.contains("cases"))
      return badInput(options.compare + " is not the JSON of a run");
  }
  if (!options.output.empty() && !writable(options.output)) return badInput("cannot write " + options.output);
  if (!options.svg.empty() && !writable(options.svg)) return badInput("cannot write " + options.svg);
  if (!options.frames.empty() && access(options.frames.c_str(), W_OK) != 0)
    return badInput("cannot write frames into " + options.frames);

  std::unique_ptr<host::Host> machine;
  if (options.host == "memory") {
    machine = memoryHost();
  } else {
    auto sdl = std::make_unique<host::SdlHost>();
    std::string error;
    if (!sdl->open(&error)) {
      std::fprintf(stderr, "vorbel-bench: no graphical display to run on (%s); try --host memory\n", error.c_str());
      return 1;
    }
    machine = std::move(sdl);
  }
  host::install(machine.get());
  std::string error;
  if (!gdi::startFonts(96, &error)) {
    std::fprintf(stderr, "vorbel-bench: no font to draw text with: %s\n", error.c_str());
    host::install(nullptr);
    return 1;
  }
  struct Teardown {
    ~Teardown() {
      gdi::stopFonts();
      host::install(nullptr);
    }
  } teardown;

  std::vector<host::Mode> offered;
  machine->listModes(&offered);
  if (options.listModes) {
    for (const host::Mode& m : offered) std::printf("%s\n", bench::modeText(m).c_str());
    return 0;
  }
  const host::Mode desktop = machine->desktopMode();
  if (options.modes.empty()) {
    // The sizes the dialog would list for a window, at the desktop's depth.
    for (int w : {320, 640, 800, 1024})
      if (w == 320 || desktop.width >= w) options.modes.push_back({w, w * 3 / 4, desktop.bitsPerPixel});
  }
  for (const host::Mode& m : options.modes) {
    if (options.fullscreen) {
      if (std::find(offered.begin(), offered.end(), m) == offered.end())
        return badInput("the display does not offer " + bench::modeText(m) + " (see --list-modes)");
    } else if (m.bitsPerPixel != desktop.bitsPerPixel || m.width > desktop.width || m.height > desktop.height) {
      return badInput("a window of " + bench::modeText(m) + " does not fit the desktop (" + bench::modeText(desktop) +
                      "): windows run at the desktop's depth");
    }
  }

  std::vector<bench::Case> cases;
  int largest = 0;
  for (int t : options.tests)
    for (const host::Mode& m : options.modes) {
      cases.push_back(bench::Case{t, m, options.fullscreen});
      largest = std::max(largest, m.width * m.height);
    }
  const bench::Bandwidth bandwidth = bench::probeBandwidth(std::max(largest, 1), 1);
  const bool progress = isatty(2);
  const auto start = std::chrono::steady_clock::now();
  std::vector<bench::Result> results;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (progress) {
      const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double left = i ? spent / double(i) * double(cases.size() - i) : 0;
      std::fprintf(stderr, "\rcase %zu of %zu: %-36s about %.0f s left ", i + 1, cases.size(), cases[i].name().c_str(),
                   left);
    }
    results.push_back(bench::runCase(cases[i], options, bandwidth));
  }
  if (progress) std::fprintf(stderr, "\r%80s\r", "");

  nlohmann::json run = bench::toJson(bench::context(options, bandwidth), results);
  if (!before.is_null()) bench::compare(run, before, options.seed);
  std::string text = options.format == "json"  ? run.dump(2) + "\n"
                     : options.format == "csv" ? bench::toCsv(run)
                                               : bench::toTable(run);
  if (options.output.empty()) {
    std::fputs(text.c_str(), stdout);
  } else {
    std::ofstream out(options.output, std::ios::trunc);
    out << text;
  }
  if (!options.svg.empty()) {
    std::ofstream out(options.svg, std::ios::trunc);
    out << bench::toSvg(run);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorbel-bench: %s\n", e.what());
    return 1;
  }
}
