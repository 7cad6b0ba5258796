/*
 * Turns the command line and two environment variables into one Options, and an Options back into
 * the arguments of a process that runs a single repetition. parse leaves splitting and named
 * choices to CLI11, but takes numbers as plain text and checks them itself, so that a refusal is
 * one line in its own words. It then settles what depends on several options together, such as
 * what may go to standard output, and last the store, label, tests and command line. What
 * repetitionArguments writes is read by parse again, so the two must agree on spelling and form.
 */
#include "Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>

#include <unistd.h>

#include "Report.h"
#include "System.h"
#include "Version.h"

namespace bench {

namespace {

// A whole number from `low` to `high`, digits only: no sign, no spaces, nothing after it.
bool wholeNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t* value) {
  // strtoull alone would skip leading blanks and accept a sign, so the digits are checked first.
  // Twenty digits are as many as UINT64_MAX has; 99999999999999999999 still passes here and is
  // caught below by ERANGE.
  if (text.empty() || text.size() > 20 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v < low || v > high) return false;
  *value = v;
  return true;
}

// A decimal number from `low` to `high`: one to three digits, optionally a point and one to three
// more. 2.5 passes, while .5, 1e2 and 0.0005 do not match the form whatever the range.
bool decimalNumber(const std::string& text, double low, double high, double* value) {
  static const std::regex form("[0-9]{1,3}(\\.[0-9]{1,3})?");
  if (!std::regex_match(text, form)) return false;
  const double v = std::strtod(text.c_str(), nullptr);
  if (!(v >= low && v <= high)) return false;
  *value = v;
  return true;
}

// One of `choices`, else the one line that says it is not `what` and lists them.
CLI::Validator oneOf(const std::vector<std::string>& choices, const std::string& what) {
  auto member = std::make_shared<CLI::IsMember>(choices);
  return {[member, choices, what](std::string& value) {
            return (*member)(value).empty() ? std::string()
                                            : "not " + what + ": \"" + value + "\" (" + listed(choices) + ")";
          },
          ""};
}

// Tests separated by commas, each one of `choices` and none twice, else the one line that says
// which is not.
CLI::Validator testList(const std::vector<std::string>& choices) {
  return {[choices](std::string& value) {
            std::vector<std::string> seen;
            size_t from = 0;
            for (;;) {
              // For text,sprite the first round finds the comma at 4 and takes text; the second
              // starts at 5, finds none and takes the rest. A trailing comma leaves an empty last
              // name, which is looked up like any other.
              const size_t comma = value.find(',', from);
              const std::string name = value.substr(from, comma == std::string::npos ? comma : comma - from);
              if (std::find(choices.begin(), choices.end(), name) == choices.end())
                return "not a test: \"" + name + "\" (" + listed(choices) + ")";
              if (std::find(seen.begin(), seen.end(), name) != seen.end()) return name + " given twice";
              seen.push_back(name);
              if (comma == std::string::npos) return std::string();
              from = comma + 1;
            }
          },
          ""};
}

const std::vector<std::string> kHosts{"sdl", "memory"};

std::string versionText() { return std::string("vorbel-bench ") + VORBEL_VERSION + "\n" + libraryVersions(); }

}  // namespace

// An empty filter selects every case; otherwise a match anywhere in the name is enough, so 640
// selects each case whose name contains it. A malformed pattern would throw here, which is why
// parse compiles the filter once beforehand.
bool selected(const Options& o, const std::string& caseName) {
  return o.filter.empty() || std::regex_search(caseName, std::regex(o.filter));
}

// Reads a mode such as 640x480x16. At most five digits a side keep std::stoi within an int. The
// range check follows the assignment, so `*mode` is overwritten even when 0x480x16 or 20000x480x16
// returns false.
bool parseMode(const std::string& text, host::Mode* mode) {
  static const std::regex form("([0-9]{1,5})x([0-9]{1,5})x(8|16|24|32)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return false;
  *mode = host::Mode{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
  return mode->width > 0 && mode->height > 0 && mode->width <= 16384 && mode->height <= 16384;
}

std::string modeText(const host::Mode& m) {
  return std::to_string(m.width) + "x" + std::to_string(m.height) + "x" + std::to_string(m.bitsPerPixel);
}

Parsed parse(int argc, char** argv, Options* o, std::string* message) {
  CLI::App app{"Runs Vorbel's four drawing tests in batches, in separate processes, and reports figures.",
               "vorbel-bench"};
  app.get_formatter()->column_width(26);
  app.footer(
      "Every run is kept in the store. To read it: vorbel-bench results list|show|compare|history|import|export|rm "
      "and vorbel-bench report -o FILE (vorbel-bench results --help).");
  std::string test = kAllTests, format = allFormats().front().name, batches, warmup, repetitions, maxRepetitions,
              threshold, seed, repetition;
  std::vector<std::string> modes;
  std::string storeText, label;
  bool version = false;
  // A repeated option raises ArgumentMismatch instead of one value quietly winning, and the
  // handler below rewords it. --mode goes without this policy because it may be repeated.
  const auto once = CLI::MultiOptionPolicy::Throw;
  app.add_option("--test", test, listed(testChoices()) + " (default " + kAllTests + "), or several: text,sprite")
      ->type_name("TEST[,TEST]")
      ->check(testList(testChoices()))
      ->multi_option_policy(once);
  app.add_option("--filter", o->filter, "only the cases whose names match REGEX (as --list shows them)")
      ->type_name("REGEX")
      ->multi_option_policy(once);
  app.add_option("--mode", modes,
                 "a mode, repeatable (default: the window sizes 320x240 to 1024x768 that fit the desktop, at its "
                 "depth)")
      ->type_name("WxHxBPP");
  app.add_flag("--fullscreen", o->fullscreen, "run full screen in each mode, which the display must offer")
      ->multi_option_policy(once);
  app.add_option("--batches", batches, "measured batches of 100 frames per case and repetition (default 10)")
      ->type_name("N")
      ->multi_option_policy(once);
  app.add_option("--warmup", warmup, "batches run first in each process and not measured (default 2)")
      ->type_name("N")
      ->multi_option_policy(once);
  app.add_option("--repetitions", repetitions, "processes, each running every case (default 5)")
      ->type_name("N")
      ->multi_option_policy(once);
  app.add_option("--host", o->host, "sdl, a real window, or memory, frames kept in memory only (default sdl)")
      ->type_name("HOST")
      ->check(oneOf(kHosts, "a host"))
      ->multi_option_policy(once);
  app.add_option("--format", format, listed(formatNames()) + " (default " + format + ")")
      ->type_name("FORMAT")
      ->check(oneOf(formatNames(), "a format"))
      ->multi_option_policy(once);
  app.add_option("-o,--output", o->output, "write the results to FILE (default standard output, also -)")
      ->type_name("FILE")
      ->multi_option_policy(once);
  // One slot for each file format, at the same index. The vector has its full size before the loop
  // because CLI11 keeps a reference to each element until app.parse fills it, and growing would
  // move them.
  std::vector<std::string> files(fileFormats().size());
  for (size_t i = 0; i < files.size(); ++i)
    app.add_option(fileFormats()[i]->fileOption, files[i],
                   std::string("also write the results as ") + fileFormats()[i]->name + " to FILE")
        ->type_name("FILE")
        ->multi_option_policy(once);
  app.add_option("--compare", o->compare,
                 "compare with an earlier run: its JSON, a stored run's id, or last, this label's newest run")
      ->type_name("FILE|ID|last")
      ->multi_option_policy(once);
  app.add_option("--against", o->against,
                 "compare with PROGRAM, another vorbel-bench (an earlier build), run in turn with this one")
      ->type_name("PROGRAM")
      ->multi_option_policy(once);
  app.add_option("--max-repetitions", maxRepetitions,
                 "with --against: rounds of more repetitions for the cases still unsure, up to N (default 8 times "
                 "--repetitions)")
      ->type_name("N")
      ->multi_option_policy(once);
  app.add_flag("--force", o->force,
               "compare all the same with a run of another host, video driver, desktop mode, CPU model, present "
               "path or version")
      ->multi_option_policy(once);
  app.add_option("--threshold", threshold, "smallest change in per cent that --compare reports (default 5)")
      ->type_name("PERCENT")
      ->multi_option_policy(once);
  app.add_option("--seed", seed, "seed of the bootstrap interval of --compare (default 1)")
      ->type_name("N")
      ->multi_option_policy(once);
  app.add_option("--store", storeText,
                 "keep the run in the SQLite file PATH or on the PostgreSQL server of a postgresql:// URI "
                 "(default $VORBEL_STORE, else $XDG_DATA_HOME/vorbel/results.sqlite)")
      ->type_name("PATH|URI")
      ->multi_option_policy(once);
  app.add_flag("--no-store", o->noStore, "do not keep the run")->multi_option_policy(once);
  app.add_option("--label", label, "what the run is called in the store (default the host's name)")
      ->type_name("LABEL")
      ->multi_option_policy(once);
  app.add_option("--svg", o->svg, "write a chart of the rates to FILE")->type_name("FILE")->multi_option_policy(once);
  app.add_option("--frames", o->frames, "keep the last frame of each case as a PNG in DIR")
      ->type_name("DIR")
      ->multi_option_policy(once);
  app.add_flag("--no-readout", o->noReadout, "the same frames without their rate line")->multi_option_policy(once);
  app.add_flag("-q,--quiet", o->quiet, "no progress line")->multi_option_policy(once);
  app.add_flag("--list", o->list, "list the cases a run would run and exit")->multi_option_policy(once);
  app.add_flag("--list-modes", o->listModes, "list the display modes and exit")->multi_option_policy(once);
  app.add_flag("--version", version, "print the versions of vorbel-bench and its libraries")->multi_option_policy(once);
  // How the starting process hands one repetition to a process of its own.
  app.add_option("--as-repetition", repetition)->group("");
  // CallForHelp and ArgumentMismatch both derive from ParseError, so their handlers have to stand
  // before the general one, or it would take a call for help as an error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    *message = app.help();
    return Parsed::Exit;
  } catch (const CLI::ArgumentMismatch& e) {
    // Every option of ours is given at most once; CLI11 says so in words of its own.
    *message = e.what();
    const size_t colon = message->find(": At Most 1 required");
    // A message that begins "--seed: At Most 1 required" becomes "--seed: given more than once";
    // any other mismatch keeps CLI11's wording, with its line breaks turned into blanks.
    if (colon != std::string::npos) *message = message->substr(0, colon) + ": given more than once";
    std::replace(message->begin(), message->end(), '\n', ' ');
    return Parsed::Error;
  } catch (const CLI::ParseError& e) {
    *message = e.what();
    std::replace(message->begin(), message->end(), '\n', ' ');
    return Parsed::Error;
  }
  if (version) {
    *message = versionText();
    return Parsed::Exit;
  }
  auto fail = [&](const std::string& text) {
    *message = text;
    return Parsed::Error;
  };
  uint64_t n = 0;
  if (app.count("--batches")) {
    if (!wholeNumber(batches, 1, 100000, &n))
      return fail("--batches: not a whole number from 1 to 100000: \"" + batches + "\"");
    o->batches = int(n);
  }
  if (app.count("--warmup")) {
    if (!wholeNumber(warmup, 0, 100000, &n))
      return fail("--warmup: not a whole number from 0 to 100000: \"" + warmup + "\"");
    o->warmup = int(n);
  }
  if (app.count("--repetitions")) {
    if (!wholeNumber(repetitions, 1, 1000, &n))
      return fail("--repetitions: not a whole number from 1 to 1000: \"" + repetitions + "\"");
    o->repetitions = int(n);
  }
  if (app.count("--max-repetitions")) {
    if (!wholeNumber(maxRepetitions, 1, 1000, &n))
      return fail("--max-repetitions: not a whole number from 1 to 1000: \"" + maxRepetitions + "\"");
    if (o->against.empty()) return fail("--max-repetitions: only with --against");
    // o->repetitions already holds --repetitions or its default here, so the block above has to
    // run first. With 5 repetitions, 4 is refused and 5 accepted.
    if (int(n) < o->repetitions)
      return fail("--max-repetitions: " + maxRepetitions + " is fewer than the " + std::to_string(o->repetitions) +
                  " repetitions of --repetitions");
    o->maxRepetitions = int(n);
  } else {
    // Five repetitions give 40; from 125 up the product reaches 1000, the same ceiling that an
    // explicit value has.
    o->maxRepetitions = std::min(8 * o->repetitions, 1000);
  }
  if (app.count("--threshold") && !decimalNumber(threshold, 0.001, 100, &o->threshold))
    return fail("--threshold: not a percentage above 0 and at most 100: \"" + threshold + "\"");
  if (app.count("--seed") && !wholeNumber(seed, 0, UINT64_MAX, &o->seed))
    return fail("--seed: not a whole number from 0 to 18446744073709551615: \"" + seed + "\"");
  o->format = findFormat(format);
  if (app.count("--output") && o->output.empty()) return fail("--output: an empty file name");
  // From here on an empty o->output means standard output, which is why an empty name given by the
  // user is refused before this line.
  if (o->output == kStandardOutput) o->output.clear();
  // Standard output takes one output at most: -o's, unless it names a file.
  std::string onStandardOutput = o->output.empty() ? "the results" : "";
  // onStandardOutput names whoever holds standard output. Without -o FILE that is the results, so
  // the first file option given - fails; with it, the first takes the place and a second fails,
  // naming the first. o->files ends up in the order of fileFormats(), not that of the command
  // line.
  for (size_t i = 0; i < files.size(); ++i) {
    const Format* f = fileFormats()[i];
    if (!app.count(f->fileOption)) continue;
    if (files[i].empty()) return fail(std::string(f->fileOption) + ": an empty file name");
    if (files[i] == kStandardOutput) {
      if (!onStandardOutput.empty())
        return fail(std::string(f->fileOption) + " -: standard output has " + onStandardOutput +
                    " already (give -o a file)");
      onStandardOutput = f->fileOption;
    }
    o->files.push_back({f, files[i]});
  }
  if (app.count("--svg") && o->svg == kStandardOutput && !onStandardOutput.empty())
    return fail("--svg -: standard output has " + onStandardOutput + " already (give -o a file)");
  if (app.count("--filter")) {
    if (o->filter.empty()) return fail("--filter: an empty regular expression");
    try {
      std::regex check(o->filter);
    } catch (const std::regex_error& e) {
      return fail("--filter: not a regular expression: \"" + o->filter + "\" (" + e.what() + ")");
    }
  }
  if (o->force && o->compare.empty() && o->against.empty()) return fail("--force: only with --compare or --against");
  if (app.count("--compare") && o->compare.empty()) return fail("--compare: an empty file name");
  if (app.count("--svg") && o->svg.empty()) return fail("--svg: an empty file name");
  if (app.count("--frames") && o->frames.empty()) return fail("--frames: an empty folder name");
  for (const std::string& m : modes) {
    host::Mode mode;
    if (!parseMode(m, &mode))
      return fail("--mode: not a display mode: \"" + m + "\" (WxHxBPP: sizes 1 to 16384, BPP 8, 16, 24 or 32)");
    if (std::find(o->modes.begin(), o->modes.end(), mode) != o->modes.end())
      return fail("--mode: " + m + " given twice");
    o->modes.push_back(mode);
  }
  bool writes = app.count("--output") || app.count("--compare") || app.count("--against") || app.count("--svg") ||
                app.count("--frames") || app.count("--format") || !o->files.empty();
  // --list-modes also refuses --mode, --test and --filter, which --list accepts because they
  // decide which cases it lists.
  if (o->listModes && (writes || o->list || app.count("--mode") || app.count("--test") || app.count("--filter")))
    return fail("--list-modes lists the display's modes and runs nothing: it takes no run options");
  if (o->list && writes)
    return fail("--list lists the cases a run would run and runs nothing: it takes no output or comparison options");
  if (!repetition.empty()) {
    // I/N/SECONDS
    static const std::regex form("([0-9]{1,4})/([0-9]{1,4})/([0-9]{1,7}(\\.[0-9]+)?)");
    std::smatch m;
    if (!std::regex_match(repetition, m, form)) return fail("--as-repetition: not I/N/SECONDS");
    o->repetition = std::stoi(m[1]);
    o->repetitions = std::stoi(m[2]);
    o->previousSeconds = std::stod(m[3]);
    if (o->repetition < 1 || o->repetition > o->repetitions) return fail("--as-repetition: not I/N/SECONDS");
  }
  // Only the starting process settles a store and a label; one that runs a repetition leaves both
  // as they came, so a malformed VORBEL_STORE is reported once. This has to follow the block that
  // sets o->repetition.
  if (o->repetition == 0) {
    if (o->noStore && app.count("--store")) return fail("--no-store and --store: keep the run or do not");
    if (!parseStore(storeText, app.count("--store") > 0, o, message)) return Parsed::Error;
    if (!parseLabel(label, app.count("--label") > 0, o, message)) return Parsed::Error;
  }
  o->tests.clear();
  // Commas at both ends let a name be sought whole: ,text,sprite, contains ,text, but a test
  // called tex would not match. kAllTests anywhere in the list selects every test.
  const std::string listedTests = "," + test + ",";
  const bool all = listedTests.find(std::string(",") + kAllTests + ",") != std::string::npos;
  // Walking the table rather than the list gives the tests in table order whatever order was
  // typed. The pointers refer to the table's own entries.
  for (const Test& t : allTests())
    if (all || listedTests.find("," + std::string(t.name) + ",") != std::string::npos) o->tests.push_back(&t);
  o->commandLine.clear();
  for (int i = 0; i < argc; ++i) o->commandLine += (i ? " " : "") + std::string(argv[i]);
  o->commandLine = store::withoutPassword(o->commandLine);
  return Parsed::Run;
}

// The first source present decides alone: a malformed --store or VORBEL_STORE is an error and does
// not fall through to the next. A variable that is set but empty counts as absent. The timeout is
// checked with --no-store too.
bool parseStore(const std::string& given, bool isGiven, Options* o, std::string* message) {
  const char* env = std::getenv("VORBEL_STORE");
  std::string error;
  if (isGiven) {
    if (!store::parseLocation(given, &o->store, &error)) return *message = error, false;
  } else if (env && *env) {
    // On failure the first word of the error gives way to the variable's name. When there is no
    // blank, npos + 1 wraps to 0 and the whole text stays.
    if (!store::parseLocation(env, &o->store, &error))
      return *message = "VORBEL_STORE: " + error.substr(error.find(' ') + 1), false;
  } else if (!store::defaultLocation(&o->store, &error)) {
    if (!o->noStore) return *message = error, false;
  }
  if (const char* timeout = std::getenv("VORBEL_STORE_TIMEOUT"); timeout && *timeout) {
    uint64_t seconds = 0;
    if (!wholeNumber(timeout, 0, 3600, &seconds))
      return *message =
                 std::string("VORBEL_STORE_TIMEOUT: not a whole number of seconds from 0 to 3600: \"") + timeout + "\"",
             false;
    o->storeTimeoutMs = int(seconds * 1000);
  }
  return true;
}

bool parseLabel(const std::string& given, bool isGiven, Options* o, std::string* message) {
  if (isGiven) {
    // A given label must come through safeText unchanged, or it is refused; the host's name
    // further down is taken as safeText returns it.
    if (given.empty() || given.size() > 200 || safeText(given, 200) != given)
      return *message = "--label: not a label (1 to 200 printable characters of UTF-8, no blanks at the ends)", false;
    o->label = given;
    return true;
  }
  char name[256] = "";
  // The length leaves the array's last byte at its initial zero, so a name cut short is still
  // terminated. If nothing is written, the empty name ends as "unnamed".
  gethostname(name, sizeof name - 1);
  o->label = safeText(name, 200);
  if (o->label.empty()) o->label = "unnamed";
  return true;
}

// Carries over what decides how the cases run and leaves out store, label, comparison and output
// options, which stay with the starting process. A new option that affects a case has to be added
// here as well, or the repetitions run without it. `framesDir` stands in for o.frames, and when it
// is empty no frames are asked for.
std::vector<std::string> repetitionArguments(const Options& o, int repetition, double previousSeconds,
                                             const std::string& framesDir) {
  std::vector<std::string> a;
  // One test or all of them as every build of this schema takes them, else a list.
  std::string tests;
  for (const Test* t : o.tests) tests += (tests.empty() ? "" : ",") + std::string(t->name);
  a.push_back("--test");
  a.push_back(o.tests.size() == allTests().size() ? kAllTests : tests);
  if (!o.filter.empty()) a.insert(a.end(), {"--filter", o.filter});
  for (const host::Mode& m : o.modes) {
    a.push_back("--mode");
    a.push_back(modeText(m));
  }
  if (o.fullscreen) a.push_back("--fullscreen");
  a.insert(a.end(), {"--batches", std::to_string(o.batches), "--warmup", std::to_string(o.warmup), "--host", o.host});
  if (o.noReadout) a.push_back("--no-readout");
  if (o.quiet) a.push_back("--quiet");
  if (!framesDir.empty()) a.insert(a.end(), {"--frames", framesDir});
  char spent[32];
  // Fixed notation, since the form parse expects has no exponent: 12.3456 becomes 12.346, and
  // repetition 2 of 5 is passed as 2/5/12.346.
  std::snprintf(spent, sizeof spent, "%.3f", previousSeconds);
  a.insert(a.end(),
           {"--as-repetition", std::to_string(repetition) + "/" + std::to_string(o.repetitions) + "/" + spent});
  return a;
}

}  // namespace bench
