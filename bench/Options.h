#pragma once
// vorbel-bench's command line.

#include <cstdint>
#include <string>
#include <vector>

#include "Formats.h"
#include "Store.h"
#include "Tests.h"
#include "host/Host.h"

namespace bench {

struct Options {
  std::vector<const Test*> tests;  // in the table's order
  std::vector<host::Mode> modes;   // empty: the windowed sizes the dialog would list
  bool fullscreen = false;
  int batches = 10;        // measured batches of 100 frames per case and repetition
  int warmup = 2;          // batches run first and not measured
  int repetitions = 5;     // processes, each running every case
  int maxRepetitions = 0;  // with --against: repetitions added to cases still unsure, up to this (parse sets it)
  double threshold = 5;    // per cent: a smaller ratio is no change
  std::string host = "sdl";
  const Format* format = &allFormats().front();
  std::string output;
  std::string compare;
  std::string against;  // another vorbel-bench whose repetitions run in turn with these
  std::string svg;
  std::string frames;
  bool noReadout = false;
  bool listModes = false;
  bool quiet = false;
  uint64_t seed = 1;
  // Where every run is kept: --store, else VORBEL_STORE, else the default; none with --no-store.
  store::Location store;
  bool noStore = false;
  int storeTimeoutMs = 10000;  // VORBEL_STORE_TIMEOUT, in seconds
  std::string label;           // --label, else the host's name
  std::string commandLine;     // without the password of a --store URI
  // Set in the processes that run one repetition for the process that started them.
  int repetition = 0;          // 1-based; 0 in the starting process
  double previousSeconds = 0;  // how long the previous repetition took, for the progress line
};

enum class Parsed { Run, Exit, Error };

// Parses the command line; on Exit or Error, `message` says what to print (help, version, or the
// one line of the error).
Parsed parse(int argc, char** argv, Options* options, std::string* message);

// The arguments that make a process run one repetition of `options` (program name not included).
std::vector<std::string> repetitionArguments(const Options& options, int repetition, double previousSeconds,
                                             const std::string& framesDir);

bool parseMode(const std::string& text, host::Mode* mode);
// The store of --store (else VORBEL_STORE, else the default) and VORBEL_STORE_TIMEOUT, into
// `options`; false, with one line in `message`, when either is malformed.
bool parseStore(const std::string& given, bool isGiven, Options* options, std::string* message);
// The label of a run: --label, or else the host's name.
bool parseLabel(const std::string& given, bool isGiven, Options* options, std::string* message);
std::string modeText(const host::Mode& mode);

}  // namespace bench
