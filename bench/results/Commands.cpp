/*
 * Carries out the `results` and `report` commands on the store of kept runs. runCommand parses the
 * command line into one Given, checks what it can before the store is opened, reads any files to
 * import, then calls one function per command through a table. Those functions load their runs,
 * build the whole output in memory and pass it to emit last. They report trouble by throwing
 * Failure, the store by throwing store::Error, and runCommand turns either into a message and an
 * exit status. Where several runs are loaded, their numbers travel in a second vector of the same
 * order.
 */
#include "Commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "Files.h"
#include "History.h"
#include "Json.h"
#include "Options.h"
#include "Page.h"
#include "Process.h"
#include "Report.h"
#include "Stored.h"

namespace bench {

namespace {

// The one line and the status a command ends with, when it does not succeed.
struct Failure {
  // 2 for input that cannot be used, 1 for output that cannot be written; in load, findRun chooses
  // it.
  int status;
  std::string message;
};

// What a command was given.
struct Given {
  Options options;  // the store, the label, the format, the threshold and the seed
  std::vector<std::string> ids, files;
  std::string test, mode, output;
  bool labelGiven = false;
  // In the order of `files`: import pairs the two by index.
  std::vector<Run> imported;  // the files' runs, read and checked before the store is opened
};

// Writes `text` to -o (whole or not at all) or to standard output.
void emit(const Given& g, const std::string& text) {
  std::string error;
  if (!g.output.empty()) {
    if (!writeFileWhole(g.output, text, &error)) throw Failure{1, error};
  } else if (!writeAll(1, text.data(), text.size())) {
    throw Failure{1, std::string("cannot write to standard output: ") + std::strerror(errno)};
  }
}

// Returns the run `id` names or throws. `number` receives its number in the store, which is how a
// command given `last` can say which run it took.
Run load(store::Store& s, const Given& g, const std::string& id, int64_t* number) {
  Run run;
  int status = 0;
  std::string error;
  if (!findRun(s, g.options, id, &run, &status, &error, number)) throw Failure{status, error};
  return run;
}

// The runs the ids name, in their order; every run of the store (of --label, if given), oldest
// first, for none.
std::vector<Run> loadAll(store::Store& s, const Given& g, std::vector<int64_t>* numbers) {
  // `runs` and `numbers` grow together, so numbers[i] belongs to runs[i]. With ids given, nothing
  // is filtered by label and a run named twice is loaded twice.
  std::vector<Run> runs;
  numbers->clear();
  if (!g.ids.empty()) {
    for (const std::string& id : g.ids) {
      // The slot is made first so that load has somewhere to write. The pointer to it holds
      // because the vector does not grow again during the call.
      numbers->push_back(0);
      runs.push_back(load(s, g, id, &numbers->back()));
    }
    return runs;
  }
  for (const store::Summary& summary : s.list()) {
    if (g.labelGiven && summary.label != g.options.label) continue;
    numbers->push_back(summary.id);
    runs.push_back(load(s, g, std::to_string(summary.id), &numbers->back()));
  }
  return runs;
}

// A system that is missing or cannot be read becomes a fixed phrase rather than a Failure, so one
// such run does not stop the whole listing.
std::string systemLine(const std::string& systemJson) {
  const nlohmann::json j = nlohmann::json::parse(systemJson, nullptr, false);
  System s;
  std::string error;
  if (j.is_discarded() || j.is_null() || !fromJson(j, &s, &error)) return "system not known";
  return summary(s);
}

void list(store::Store& s, const Given& g) {
  std::string text;
  char line[1024];
  std::snprintf(line, sizeof line, "%-6s %-20s %-24s %5s  %s\n", "id", "date", "label", "cases", "system");
  text += line;
  for (const store::Summary& r : s.list()) {
    if (g.labelGiven && r.label != g.options.label) continue;
    // The casts make the arguments match %lld on platforms where int64_t is long.
    std::snprintf(line, sizeof line, "%-6lld %-20s %-24s %5lld  %s\n", (long long)r.id, safeText(r.date, 20).c_str(),
                  safeText(r.label, 24).c_str(), (long long)r.cases, systemLine(r.system).c_str());
    text += line;
  }
  emit(g, text);
}

void show(store::Store& s, const Given& g) {
  int64_t id = 0;
  const Run run = load(s, g, g.ids.front(), &id);
  std::string text;
  // The heading goes with the table alone. Any other format is written by itself, so that a
  // program reading it meets nothing foreign in front.
  if (g.options.format->name == std::string("table")) {
    text = "run " + std::to_string(id) + ", " + run.context.date + ", " + run.label + " (uid " + run.uid + ")\n";
    text += "system: " + (run.system ? summary(*run.system) : std::string("not known")) + "\n";
    if (run.system) {
      const System& y = *run.system;
      // The shift turns bytes into whole MiB, rounding down: 8589934592 >> 20 is 8192.
      text += "  " + y.osRelease + ", " + y.kernel + ", " + std::to_string(y.memoryBytes >> 20) + " MiB";
      if (!y.cpu.governor.empty()) text += ", governor " + y.cpu.governor;
      text += "\n";
      if (!y.display.glRenderer.empty()) text += "  GL: " + y.display.glRenderer + ", " + y.display.glVersion + "\n";
      text += "  vorbel " + y.version + " at " + y.commit + "\n";
    }
    text += "command: " + run.context.commandLine + "\n";
  }
  emit(g, text + g.options.format->write(run));
}

void compareRuns(store::Store& s, const Given& g) {
  std::vector<int64_t> ids;
  const std::vector<Run> runs = loadAll(s, g, &ids);
  emit(g, sideBySideText(runs, ids, sideBySide(runs, g.options.seed, g.options.threshold)));
}

void historyOf(store::Store& s, const Given& g) {
  std::vector<int64_t> ids;
  const std::vector<Run> runs = loadAll(s, g, &ids);
  const std::vector<Series> series = history(runs, g.test, g.mode, g.options.seed, g.options.threshold);
  if (series.empty()) throw Failure{2, "no stored run has a case of that test and mode"};
  emit(g, historyText(runs, ids, series));
}

// A run from a file, checked whole before anything is stored.
Run readRun(const std::string& path) {
  // The order matters: the schema is looked at before checkResults, which would refuse a newer one
  // merely as different. Text that is not JSON, or not an object, falls through to checkResults
  // for its message.
  std::string text, error;
  Baseline checked;
  if (!readResultsText(path, &text, &error)) throw Failure{2, error};
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  // A later schema of ours is named as such: it is not a file of another program.
  if (j.is_object() && j.contains("schema") && j["schema"].is_string()) {
    const std::string schema = j["schema"];
    // The part of kSchema up to and including the slash; what follows it is the number compared
    // below.
    const std::string ours = std::string(kSchema).substr(0, std::string(kSchema).find('/') + 1);
    // Between one and five digits may follow the prefix, so std::stoi gets neither an empty string
    // nor a number too large for int (99999 at most). The numbers are compared as integers, since
    // as text "10" would sort before "9".
    if (schema.rfind(ours, 0) == 0 && schema.size() > ours.size() && schema.size() < ours.size() + 6 &&
        std::all_of(schema.begin() + long(ours.size()), schema.end(), ::isdigit) &&
        std::stoi(schema.substr(ours.size())) > std::stoi(std::string(kSchema).substr(ours.size())))
      throw Failure{2,
                    path + ": results of a newer vorbel-bench (schema " + schema + "; this one reads " + kSchema + ")"};
  }
  if (!checkResults(text, &checked, &error)) throw Failure{2, path + ": " + error};
  Run run;
  if (!fromJson(j, &run, &error)) throw Failure{2, path + ": " + error};
  if (!isStoreDate(run.context.date))
    throw Failure{2, path + ": \"date\" is not a date of the form 2024-05-01T10:00:00Z"};
  // A file without a uid gets one derived from its content, before the label fallbacks below are
  // filled in. The next line then checks given and derived uids alike.
  if (run.uid.empty()) run.uid = contentUid(run);
  if (run.uid.size() > 100 || safeText(run.uid, 100) != run.uid) throw Failure{2, path + ": \"uid\" is not a uid"};
  // An empty label falls back to the machine's name, and to "imported" if that leaves nothing.
  if (run.label.empty()) run.label = safeText(run.context.machine, 200);
  if (run.label.empty()) run.label = "imported";
  // safeText serves as a test here: a label it would alter is refused, not silently changed.
  if (safeText(run.label, 200) != run.label) throw Failure{2, path + ": \"label\" is not a label"};
  return run;
}

void import(store::Store& s, const Given& g) {
  const std::vector<Run>& runs = g.imported;
  std::string text;
  for (size_t i = 0; i < runs.size(); ++i) {
    bool added = false;
    // A run the store already has leaves `added` false, and the line then names the run kept
    // earlier. Nothing is printed until every run has been handed over, so an error from the store
    // leaves no partial report.
    const int64_t id = s.add(toRecord(runs[i]), &added);
    text += g.files[i] + (added ? ": kept as run " : ": already kept as run ") + std::to_string(id) + "\n";
  }
  emit(g, text);
}

void exportRun(store::Store& s, const Given& g) {
  int64_t id = 0;
  emit(g, toJson(load(s, g, g.ids.front(), &id)).dump(2) + "\n");
}

void remove(store::Store& s, const Given& g) {
  int64_t id = 0;
  load(s, g, g.ids.front(), &id);  // an id that is not a run's is bad input, as elsewhere
  // Reached with false if the run disappears between load and this call, for instance through
  // another process.
  if (!s.remove(id)) throw Failure{2, "no run " + g.ids.front() + " in the store"};
  emit(g, "removed run " + std::to_string(id) + "\n");
}

void page(store::Store& s, const Given& g) {
  std::vector<int64_t> ids;
  const std::vector<Run> runs = loadAll(s, g, &ids);
  if (runs.empty()) throw Failure{2, "no run in the store to report"};
  emit(g, reportPage(runs, ids, g.options.seed, g.options.threshold));
}

}  // namespace

// Looks at the first argument alone, so `results` further along, say as the value of an option,
// leaves the line to the benchmark's own parser.
bool isCommand(int argc, char** argv) {
  return argc > 1 && (std::strcmp(argv[1], "results") == 0 || std::strcmp(argv[1], "report") == 0);
}

int runCommand(int argc, char** argv) {
  CLI::App app{"The runs vorbel-bench has kept: list, show, compare, history, import, export, remove, report.",
               "vorbel-bench"};
  app.get_formatter()->column_width(26);
  // Exactly one subcommand is required, here and again under `results`. The choice of `command`
  // after parsing relies on it when it takes front() of the list.
  app.require_subcommand(1);
  // The subcommands bind their options to these same variables. That works because a single
  // command is parsed per process; the defaults set here hold for options not given.
  Given g;
  std::string storeText, label, format = "table";
  double threshold = 5;
  uint64_t seed = 1;
  // An option given twice is an error, instead of one value quietly winning.
  const auto once = CLI::MultiOptionPolicy::Throw;
  // The options every command takes.
  auto common = [&](CLI::App* c, bool statistics) {
    c->add_option("--store", storeText,
                  "the store: an SQLite file or a postgresql:// URI (default $VORBEL_STORE, "
                  "else $XDG_DATA_HOME/vorbel/results.sqlite)")
        ->type_name("PATH|URI")
        ->multi_option_policy(once);
    c->add_option("--label", label,
                  "the label whose newest run `last` names (default the host's name); with it, list, history "
                  "and report take only the runs of LABEL")
        ->type_name("LABEL")
        ->multi_option_policy(once);
    c->add_option("-o,--output", g.output, "write to FILE (default standard output)")
        ->type_name("FILE")
        ->multi_option_policy(once);
    if (statistics) {
      c->add_option("--threshold", threshold, "smallest change in per cent that is called one (default 5)")
          ->type_name("PERCENT")
          ->check(CLI::Range(0.001, 100.0))
          ->multi_option_policy(once);
      c->add_option("--seed", seed, "seed of the bootstrap intervals (default 1)")
          ->type_name("N")
          ->multi_option_policy(once);
    }
  };
  CLI::App* results = app.add_subcommand("results", "the stored runs");
  results->require_subcommand(1);
  CLI::App* listing = results->add_subcommand("list", "one line a run: id, date, label, cases, system");
  common(listing, false);
  CLI::App* showing = results->add_subcommand("show", "a run, in any format of --format");
  common(showing, false);
  showing->add_option("ID", g.ids, "a run's id, or last")->required()->expected(1);
  showing->add_option("--format", format, listed(formatNames()) + " (default table)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(formatNames()))
      ->multi_option_policy(once);
  CLI::App* comparing = results->add_subcommand("compare", "runs side by side, each against the first");
  common(comparing, true);
  // The first run is the one the others are held against, hence at least two.
  comparing->add_option("ID", g.ids, "two runs or more: ids, or last")->required()->expected(2, 1000);
  CLI::App* history = results->add_subcommand("history", "each case over time, its changes called out");
  common(history, true);
  history->add_option("--test", g.test, "only this test's cases")
      ->type_name("TEST")
      ->check(CLI::IsMember(testChoices()));
  history->add_option("--mode", g.mode, "only the cases of this mode")->type_name("WxHxBPP");
  CLI::App* importing = results->add_subcommand("import", "keep the runs of files written with --format json");
  common(importing, false);
  importing->add_option("FILE", g.files, "a run's JSON")->required()->expected(1, 10000);
  CLI::App* exporting = results->add_subcommand("export", "a run's JSON, as --format json writes it");
  common(exporting, false);
  exporting->add_option("ID", g.ids, "a run's id, or last")->required()->expected(1);
  CLI::App* removing = results->add_subcommand("rm", "remove a run");
  common(removing, false);
  removing->add_option("ID", g.ids, "a run's id, or last")->required()->expected(1);
  CLI::App* report = app.add_subcommand("report", "one HTML page of runs: systems, charts, histories");
  common(report, true);
  // Not required, unlike the ids of the other commands: with none, loadAll takes the runs of the
  // store.
  report->add_option("ID", g.ids, "the runs, the first the baseline (default every run, oldest first)")
      ->expected(0, 1000);

  try {
    // CallForHelp derives from ParseError, so its handler has to come first; otherwise --help
    // would end as an error with status 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    const std::string help = app.help("", CLI::AppFormatMode::All);
    return writeAll(1, help.data(), help.size()) ? 0 : 1;
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    // CLI11 may spread a message over several lines, and a failing command ends with one.
    std::replace(message.begin(), message.end(), '\n', ' ');
    return say(2, message);
  }
  std::string message;
  CLI::App* command = report->parsed() ? report : results->get_subcommands().front();
  // Counting the option, not testing its text for emptiness, tells `--label ""` from no --label at
  // all.
  g.labelGiven = command->count("--label") > 0;
  if (!parseStore(storeText, command->count("--store") > 0, &g.options, &message)) return say(2, message);
  if (!parseLabel(label, g.labelGiven, &g.options, &message)) return say(2, message);
  // The name is known by now: it is either the default or one that IsMember accepted, and show
  // uses the result without testing it.
  g.options.format = findFormat(format);
  g.options.threshold = threshold;
  g.options.seed = seed;
  // Parsed just to refuse a malformed mode early. The value is dropped, and history receives the
  // text in g.mode.
  host::Mode mode;
  if (!g.mode.empty() && !parseMode(g.mode, &mode))
    return say(2, "--mode: not a display mode: \"" + g.mode + "\" (WxHxBPP)");
  // Checked before any work, so that `rm` or `import` does not change the store and then find its
  // output path unusable.
  if (!g.output.empty()) {
    if (const std::string problem = outputProblem(g.output); !problem.empty()) return say(2, problem);
  }
  // Judges the form only; whether such a run exists shows when load looks it up.
  for (const std::string& id : g.ids)
    if (!namesStoredRun(id)) return say(2, "not a run's id: \"" + id + "\" (a number, or last)");

  // Keyed by the parsed subcommand itself. Each subcommand registered above needs an entry, or
  // at() below throws std::out_of_range.
  const std::map<CLI::App*, void (*)(store::Store&, const Given&)> commands = {
      {listing, list},     {showing, show},        {comparing, compareRuns}, {history, historyOf},
      {importing, import}, {exporting, exportRun}, {removing, remove},       {report, page},
  };
  try {
    // All files are read before the store is opened: if the third of three is bad, the first two
    // are not stored either.
    if (command == importing)
      for (const std::string& f : g.files) g.imported.push_back(readRun(f));
    auto s = openStore(g.options);
    commands.at(command)(*s, g);
  } catch (const Failure& f) {
    return say(f.status, f.message);
  } catch (const store::Error& e) {
    // Exceptions of other types pass through to main, which also ends with status 1.
    return say(1, e.what());
  }
  return 0;
}

}  // namespace bench
