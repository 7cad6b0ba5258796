#include "Options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <regex>
#include <sstream>

#include "host/SdlHost.h"

namespace bench {

const char* testName(int test) {
  static const char* names[] = {"", "text", "drawing", "sprite", "pixels"};
  return test >= 1 && test <= 4 ? names[test] : "";
}

bool parseMode(const std::string& text, host::Mode* mode) {
  static const std::regex form("([0-9]{1,5})x([0-9]{1,5})x(8|16|24|32)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return false;
  *mode = host::Mode{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
  return mode->width > 0 && mode->height > 0;
}

std::string modeText(const host::Mode& m) {
  return std::to_string(m.width) + "x" + std::to_string(m.height) + "x" + std::to_string(m.bitsPerPixel);
}

Parsed parse(int argc, char** argv, Options* o, std::string* message) {
  CLI::App app{"Runs Vorbel's four drawing tests in batches and reports figures.", "vorbel-bench"};
  std::string test = "all";
  std::vector<std::string> modes;
  bool version = false;
  app.add_option("--test", test, "text, drawing, sprite, pixels or all")
      ->check(CLI::IsMember({"text", "drawing", "sprite", "pixels", "all"}));
  app.add_option("--mode", modes, "WIDTHxHEIGHTxBPP, repeatable (default: the windowed sizes the dialog lists)");
  app.add_flag("--fullscreen", o->fullscreen, "run full screen in each mode");
  app.add_option("--batches", o->batches, "measured batches of 100 frames per case")->check(CLI::Range(1, 100000));
  app.add_option("--warmup", o->warmup, "batches run first and not measured")->check(CLI::Range(0, 100000));
  app.add_option("--host", o->host, "sdl (a real window) or memory (drawing and presenting into memory only)")
      ->check(CLI::IsMember({"sdl", "memory"}));
  app.add_option("--format", o->format, "table, json or csv")->check(CLI::IsMember({"table", "json", "csv"}));
  app.add_option("-o,--output", o->output, "write the results to FILE instead of standard output");
  app.add_option("--compare", o->compare, "compare with the results of an earlier run (its JSON)");
  app.add_option("--svg", o->svg, "write a bar chart of the median rates to FILE");
  app.add_option("--frames", o->frames, "keep the last frame of each case as a PNG in DIR");
  app.add_flag("--no-readout", o->noReadout, "the same frames without their rate line");
  app.add_flag("--list-modes", o->listModes, "list the display modes and exit");
  app.add_option("--seed", o->seed, "seed of the bootstrap in --compare");
  app.add_flag("--version", version, "print the versions of vorbel-bench and its libraries");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    *message = app.help();
    return Parsed::Exit;
  } catch (const CLI::ParseError& e) {
    *message = e.what();
    return Parsed::Error;
  }
  if (version) {
    *message = "vorbel-bench 1.0.0.1\n" + host::SdlHost::libraryVersions();
    return Parsed::Exit;
  }
  for (const std::string& m : modes) {
    host::Mode mode;
    if (!parseMode(m, &mode)) {
      *message = "not a display mode: \"" + m + "\" (WIDTHxHEIGHTxBPP, with BPP 8, 16, 24 or 32)";
      return Parsed::Error;
    }
    o->modes.push_back(mode);
  }
  o->tests.clear();
  for (int t = 1; t <= 4; ++t)
    if (test == "all" || test == testName(t)) o->tests.push_back(t);
  for (int i = 0; i < argc; ++i) o->commandLine += (i ? " " : "") + std::string(argv[i]);
  return Parsed::Run;
}

}  // namespace bench
