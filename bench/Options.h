#pragma once
// vorbel-bench's command line.

#include <cstdint>
#include <string>
#include <vector>

#include "host/Host.h"

namespace bench {

struct Options {
  std::vector<int> tests;         // 1 text, 2 drawing, 3 sprite, 4 pixels
  std::vector<host::Mode> modes;  // empty: the windowed sizes the dialog would list
  bool fullscreen = false;
  int batches = 30;
  int warmup = 3;
  std::string host = "sdl";
  std::string format = "table";
  std::string output;
  std::string compare;
  std::string svg;
  std::string frames;
  bool noReadout = false;
  bool listModes = false;
  uint64_t seed = 1;
  std::string commandLine;
};

enum class Parsed { Run, Exit, Error };

// Parses the command line; on Exit or Error, `message` says what to print (help, version, or the
// one line of the error).
Parsed parse(int argc, char** argv, Options* options, std::string* message);

const char* testName(int test);
bool parseMode(const std::string& text, host::Mode* mode);
std::string modeText(const host::Mode& mode);

}  // namespace bench
