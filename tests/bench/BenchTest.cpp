// vorbel-bench: its tables and the lists read from them, its options, the statistics and the
// comparison on fixed inputs, the steps of a run with processes stood in for, the bound of a real
// run on the memory host, the formats read back, and the chart looked at as pixels.

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Chart.h"
#include "Formats.h"
#include "Json.h"
#include "Options.h"
#include "Report.h"
#include "Runner.h"
#include "Stats.h"
#include "Steps.h"
#include "Tests.h"
#include "ddraw/Objects.h"
#include "resource.h"
#include "user/Resources.h"

namespace {

using nlohmann::json;

// Calls the real parser the way main would. A program name goes in front because argv[0] is not an
// option, and `args` is taken by value so that the char pointers refer to writable strings that
// live until the call returns.
bench::Parsed parse(std::vector<std::string> args, bench::Options* o, std::string* message) {
  args.insert(args.begin(), "vorbel-bench");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return bench::parse(int(argv.size()), argv.data(), o, message);
}

// Looks a test up by its command-line name. An unknown name is reported as a failure, yet null is
// still returned: the ASSERT macros return without a value, so they cannot be used in a function
// that has one.
const bench::Test* test(const char* name) {
  const bench::Test* t = bench::findTest(name);
  EXPECT_TRUE(t) << name;
  return t;
}

// The dialog's test buttons, in order, are the table's tests by number: the program starts test i
// from the i-th of them.
TEST(BenchTables, TheTestsAreTheDialogsInItsOrder) {
  const user::DialogTemplate* dialog = user::findDialog(IDD_VORBEL_DIALOG);
  ASSERT_TRUE(dialog);
  std::vector<std::string> buttons;
  // Group boxes are siblings of the buttons, not their parents, so membership follows from order:
  // the box titled "Test" switches collecting on and any other box switches it off. That leaves
  // out "Window" and "Full Screen", which come after "Mode".
  bool inTestGroup = false;
  for (const user::DialogItem& item : dialog->items) {
    // The low four bits of a button's style hold its kind, 7 for a group box and 9 for an
    // automatic radio button. Without the mask, WS_GROUP or WS_TABSTOP in the same word would
    // spoil the comparison.
    if ((item.style & 0xF) == BS_GROUPBOX)
      inTestGroup = std::string(item.text) == "Test";
    else if (inTestGroup && (item.style & 0xF) == BS_AUTORADIOBUTTON)
      buttons.emplace_back(item.text);
  }
  std::vector<std::string> dialogNames;
  for (const bench::Test& t : bench::allTests()) {
    // One name is added per turn, so the size plus one is the number due: with two names
    // collected, the next test must be number 3.
    EXPECT_EQ(t.number, int(dialogNames.size()) + 1) << t.name;
    // Compares addresses, so the lookup has to return the table's own entry and not a copy. The
    // option tests below compare Test pointers and rely on that.
    EXPECT_EQ(bench::testNumbered(t.number), &t);
    dialogNames.emplace_back(t.dialogName);
  }
  EXPECT_EQ(dialogNames, buttons);
  EXPECT_EQ(test("pixels")->fills, 2) << "the pixel test fills its frame, then writes every row";
  // The word for all the tests is a choice of the option, not a row of the table, so looking it up
  // as a test has to find nothing.
  EXPECT_EQ(bench::findTest(bench::kAllTests), nullptr);
}

// The man page's list of tests, --test's choices and --format's list, each against its table.
TEST(BenchTables, TheManPageListsWhatTheTablesHold) {
  std::ifstream in(VORBEL_BENCH_MAN_PAGE);
  ASSERT_TRUE(in) << VORBEL_BENCH_MAN_PAGE;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Gives the line after an exactly matching heading. A missing heading is reported and yields
  // end(), so a loop that starts from it runs no turns instead of stepping past the end.
  auto after = [&](const std::string& heading) {
    const auto it = std::find(lines.begin(), lines.end(), heading);
    EXPECT_NE(it, lines.end()) << heading;
    return it == lines.end() ? lines.end() : it + 1;
  };
  std::vector<std::string> tests, expected;
  // The section runs to the next .SH line or the end of the page. The .TP lines are layout only;
  // dropping them leaves a name line and a description line per test, in the table's order.
  for (auto it = after(".SH TESTS"); it != lines.end() && it->rfind(".SH", 0) != 0; ++it)
    if (*it != ".TP") tests.push_back(*it);
  for (const bench::Test& t : bench::allTests()) {
    expected.push_back(std::string(".B ") + t.name);
    expected.push_back(std::string("The dialog's \"") + t.dialogName + "\": " + t.frame + ".");
  }
  EXPECT_EQ(tests, expected);
  const auto choices = after(".BI \\-\\-test \" TEST\\fR[\\fP,TEST...\\fR]\\fP\"");
  ASSERT_NE(choices, lines.end());
  // rfind with position 0 can match only at the start, so a result of 0 means the line begins with
  // this text; whatever follows the default on that line is free.
  EXPECT_EQ(choices->rfind(bench::listed(bench::testChoices()) + " (default all)", 0), 0u) << *choices;

  // Matches lines of the form `.BR name " (.ext)"` and captures the name and the extension with
  // its dot, which are joined as "name .ext" to compare with the table.
  const std::regex row(R"re(\.BR (\S+) " \((\.\w+)\)")re");
  std::vector<std::string> formats, names;
  for (auto it = after(".BI \\-\\-format \" FORMAT\""); it != lines.end() && *it != ".RE"; ++it) {
    std::smatch m;
    if (std::regex_match(*it, m, row)) formats.push_back(m.str(1) + " " + m.str(2));
  }
  for (const bench::Format& f : bench::allFormats()) names.push_back(std::string(f.name) + " " + f.extension);
  EXPECT_EQ(formats, names);
  // And an option of its own for each format that has one.
  for (const bench::Format* f : bench::fileFormats()) {
    std::string option = f->fileOption;
    // Man pages write a hyphen as `\-`. The insertion pushes the hyphen found at `at` to `at + 1`,
    // so the step has to be 2; with 1 the same hyphen would be found again without end. "--json"
    // becomes "\-\-json".
    for (size_t at = 0; (at = option.find('-', at)) != std::string::npos; at += 2) option.insert(at, "\\");
    EXPECT_NE(std::find(lines.begin(), lines.end(), ".BI " + option + " \" FILE\""), lines.end()) << f->fileOption;
  }
}

// Each test and format the tables hold is taken by name, the help lists them, and a name they do
// not hold is refused with the list.
TEST(BenchTables, TheCommandLineTakesWhatTheTablesHold) {
  std::string message;
  for (const bench::Test& t : bench::allTests()) {
    bench::Options o;
    ASSERT_EQ(parse({"--test", t.name}, &o, &message), bench::Parsed::Run) << message;
    EXPECT_EQ(o.tests, std::vector<const bench::Test*>{&t});
    bench::Options child;
    // A repetition gets its options as command-line arguments, so they go through text and back:
    // the arguments made from `o` must parse to the same choice of tests.
    ASSERT_EQ(parse(bench::repetitionArguments(o, 1, 0, ""), &child, &message), bench::Parsed::Run) << message;
    EXPECT_EQ(child.tests, o.tests) << "handed on to a repetition";
  }
  for (const bench::Format& f : bench::allFormats()) {
    bench::Options o;
    ASSERT_EQ(parse({"--format", f.name}, &o, &message), bench::Parsed::Run) << message;
    EXPECT_EQ(o.format, &f);
  }
  // A file in each format with an option of its own, all in one run, in the table's order.
  std::vector<std::string> args;
  std::vector<const bench::Format*> formats = bench::fileFormats();
  // The file options are given in the reverse of the table's order, so the checks below pass only
  // if the parser sorts them back and keeps each path with its own format.
  for (auto it = formats.rbegin(); it != formats.rend(); ++it)
    args.insert(args.end(), {(*it)->fileOption, std::string((*it)->name) + ".out"});
  bench::Options files;
  ASSERT_EQ(parse(args, &files, &message), bench::Parsed::Run) << message;
  ASSERT_EQ(files.files.size(), formats.size());
  for (size_t i = 0; i < formats.size(); ++i) {
    EXPECT_EQ(files.files[i].format, formats[i]);
    EXPECT_EQ(files.files[i].path, std::string(formats[i]->name) + ".out");
  }
  EXPECT_EQ(formats.size(), bench::allFormats().size() - 1) << "every format but the table";
  // Several tests: run in the table's order, handed on to a repetition as a list.
  bench::Options two;
  // "pixels" is named before "text", yet the list has to come out in the table's order, text
  // first.
  ASSERT_EQ(parse({"--test", "pixels,text", "--filter", "x32"}, &two, &message), bench::Parsed::Run) << message;
  EXPECT_EQ(two.tests, (std::vector<const bench::Test*>{test("text"), test("pixels")}));
  bench::Options child;
  ASSERT_EQ(parse(bench::repetitionArguments(two, 1, 0, ""), &child, &message), bench::Parsed::Run) << message;
  EXPECT_EQ(child.tests, two.tests);
  EXPECT_EQ(child.filter, "x32");
  // The filter is looked for inside the case's name: "x32" occurs in 640x480x32 and not in
  // 640x480x16.
  EXPECT_TRUE(bench::selected(two, "text 640x480x32 window"));
  EXPECT_FALSE(bench::selected(two, "text 640x480x16 window"));
  bench::Options standardOutput;
  ASSERT_EQ(parse({"-o", "-"}, &standardOutput, &message), bench::Parsed::Run) << message;
  EXPECT_EQ(standardOutput.output, "") << "- is standard output";
  bench::Options o;
  EXPECT_EQ(parse({"--help"}, &o, &message), bench::Parsed::Exit);
  EXPECT_NE(message.find(bench::listed(bench::testChoices()) + " (default all)"), std::string::npos) << message;
  EXPECT_NE(message.find(bench::listed(bench::formatNames()) + " (default table)"), std::string::npos) << message;
  // Messages are compared whole, so a test, format or host added to its table changes the lists
  // expected here. In "sprite,paint" each name is checked by itself, and just the bad one is
  // quoted.
  const struct {
    std::vector<std::string> args;
    std::string said;
  } refused[] = {
      {{"--test", "paint"}, "--test: not a test: \"paint\" (text, drawing, sprite, pixels or all)"},
      {{"--format", "xml"}, "--format: not a format: \"xml\" (table, json, csv or gbench)"},
      {{"--test", "sprite,paint"}, "--test: not a test: \"paint\" (text, drawing, sprite, pixels or all)"},
      {{"--host", "gl"}, "--host: not a host: \"gl\" (sdl or memory)"},
      {{"--json", "a.json", "--json", "b.json"}, "--json: given more than once"},
      {{"--fullscreen", "--fullscreen"}, "--fullscreen: given more than once"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(parse(r.args, &o, &message), bench::Parsed::Error);
    EXPECT_EQ(message, r.said);
  }
}

TEST(BenchOptions, ParseTheWayTheHelpSays) {
  bench::Options o;
  std::string message;
  ASSERT_EQ(parse({"--test",      "sprite",       "--mode",        "640x480x16",
                   "--mode",      "320x240x8",    "--fullscreen",  "--batches",
                   "7",           "--format",     "gbench",        "--host",
                   "memory",      "--no-readout", "--repetitions", "9",
                   "--threshold", "2.5",          "--seed",        "18446744073709551615",
                   "-q"},
                  &o, &message),
            bench::Parsed::Run)
      << message;
  EXPECT_EQ(o.tests, std::vector<const bench::Test*>{test("sprite")});
  // --mode adds to a list each time it is given, unlike --fullscreen and --json, which are refused
  // the second time.
  ASSERT_EQ(o.modes.size(), 2u);
  EXPECT_EQ(o.modes[0], (host::Mode{640, 480, 16}));
  EXPECT_TRUE(o.fullscreen && o.noReadout && o.quiet);
  EXPECT_EQ(o.batches, 7);
  EXPECT_EQ(o.repetitions, 9);
  EXPECT_DOUBLE_EQ(o.threshold, 2.5);
  // The seed given is 2^64 - 1, the largest the type holds. Reading it through a signed integer or
  // a double would not bring this value back.
  EXPECT_EQ(o.seed, UINT64_MAX);
  EXPECT_EQ(o.format, bench::findFormat("gbench"));
  // With no arguments, the tests are the whole table in its order and the format is the table's
  // first entry, so moving a format to the front changes the default.
  bench::Options all;
  ASSERT_EQ(parse({}, &all, &message), bench::Parsed::Run);
  ASSERT_EQ(all.tests.size(), bench::allTests().size());
  for (size_t i = 0; i < all.tests.size(); ++i) EXPECT_EQ(all.tests[i], &bench::allTests()[i]);
  EXPECT_EQ(all.format, &bench::allFormats().front());
  EXPECT_EQ(all.repetitions, 5) << "enough for the rank test of --compare";
  EXPECT_EQ(parse({"--help"}, &all, &message), bench::Parsed::Exit);
  for (const char* shown : {"FILE", "DIR", "WxHxBPP", "(default 10)", "(default 5)"})
    EXPECT_NE(message.find(shown), std::string::npos) << shown;
  EXPECT_EQ(message.find("TEXT"), std::string::npos) << message;
  EXPECT_EQ(parse({"--version"}, &all, &message), bench::Parsed::Exit);
  EXPECT_EQ(message.find("0.0.0"), std::string::npos) << message;
  // Only the major number of each library is fixed, so a minor update on the build machine does
  // not fail the check.
  for (const char* library : {"FreeType 2.", "libpng 1.", "libX11 1.", "libXrandr 1.", "libXext 1."})
    EXPECT_NE(message.find(library), std::string::npos) << message;

  // What a repetition is handed reads back as the same run.
  bench::Options child;
  // The repetition's arguments carry its own number, 2, beside the total of 9, as well as the
  // modes, tests and flags, so that the process started with them measures the same cases.
  std::vector<std::string> args = bench::repetitionArguments(o, 2, 1.5, "frames.tmp");
  ASSERT_EQ(parse(args, &child, &message), bench::Parsed::Run) << message;
  EXPECT_EQ(child.repetition, 2);
  EXPECT_EQ(child.repetitions, 9);
  EXPECT_EQ(child.modes, o.modes);
  EXPECT_EQ(child.tests, o.tests);
  EXPECT_EQ(child.frames, "frames.tmp");
  EXPECT_TRUE(child.fullscreen && child.noReadout);
}

TEST(BenchStats, PercentilesTheBootstrapAndTheRankTestOnFixedInputs) {
  // The values are out of order, so the functions must order them themselves. Sorted, the 25th
  // percentile falls at position 0.25 * 4 = 1, counted from 0, which holds 2.
  const std::vector<double> v{5, 1, 4, 2, 3};
  EXPECT_DOUBLE_EQ(bench::median(v), 3);
  EXPECT_DOUBLE_EQ(bench::percentile(v, 25), 2);
  // Between two values the percentile is interpolated: the 50th lies halfway from 1 to 2.
  EXPECT_DOUBLE_EQ(bench::percentile({1, 2}, 50), 1.5);
  // No values give 0 and not an error or a NaN, so a caller need not check for an empty list
  // first.
  EXPECT_DOUBLE_EQ(bench::percentile({}, 50), 0);
  // The mean is 10 and the sample standard deviation, which divides by n - 1 = 1, is the root of 1
  // + 1. Dividing by n instead would give 0.1.
  EXPECT_NEAR(bench::coefficientOfVariation({9, 11}), std::sqrt(2.0) / 10, 1e-12);
  const std::vector<double> before{100, 101, 99, 100, 102}, faster{120, 121, 119, 122, 118};
  // The last argument seeds the resampling. Two calls with the same seed must agree to the last
  // bit, as the lower ends are compared exactly below.
  const bench::Interval a = bench::ratioInterval(faster, before, 42), b = bench::ratioInterval(faster, before, 42);
  EXPECT_EQ(a.low, b.low) << "reproducible with the same seed";
  EXPECT_NEAR(a.ratio, 1.2, 0.01);
  EXPECT_GT(a.low, 1.0);
  // Five against five, wholly apart: 2 of the 252 orderings are as extreme.
  EXPECT_NEAR(bench::rankTestP(faster, before), 2.0 / 252, 1e-12);
  EXPECT_NEAR(bench::rankTestP(before, faster), 2.0 / 252, 1e-12);
  // A sample against itself has no direction at all, so the p-value must be a full 1 even though
  // every value is tied.
  EXPECT_DOUBLE_EQ(bench::rankTestP(before, before), 1.0);
  // Three against three can be ordered in 20 ways, and two of these are the extremes: 2 / 20 = 0.1
  // is the smallest p-value such samples can reach.
  EXPECT_NEAR(bench::rankTestP({1, 2, 3}, {4, 5, 6}), 0.1, 1e-12) << "three against three can never be sure";
  // Interleaved samples: 1 3 5 7 9 against 2 4 6 8 10 (U = 10 of 25).
  EXPECT_GT(bench::rankTestP({1, 3, 5, 7, 9}, {2, 4, 6, 8, 10}), 0.5);
  std::vector<double> many, more;
  // The two ranges, 0 to 59 and 30 to 89, overlap by half, so the samples are not simply apart and
  // the p-value comes from a real calculation.
  for (int i = 0; i < 60; ++i) many.push_back(i), more.push_back(i + 30);
  EXPECT_LT(bench::rankTestP(many, more), 1e-4) << "the normal approximation above 50";
}

// A case for each label a test gives, told apart by its width.
bench::Case labelled(const std::string& label) {
  // Static, so a label keeps its width for the whole process: the first label asked for gets width
  // 100, the next new one 101. This is what makes the same label mean the same case in both runs
  // of a comparison.
  static std::vector<std::string> labels;
  auto it = std::find(labels.begin(), labels.end(), label);
  // insert can move the strings and invalidate the old end iterator, so the position is taken from
  // its result before the width is worked out from it.
  if (it == labels.end()) it = labels.insert(labels.end(), label);
  return {&bench::allTests().front(), {100 + int(it - labels.begin()), 100, 32}, true};
}

// A run of one case per entry with these repetition medians (each repetition's batches all equal
// to its median).
bench::Run runOf(const std::vector<std::pair<bench::Case, std::vector<double>>>& cases) {
  bench::Run run;
  for (const auto& [what, medians] : cases) {
    bench::CaseResult c;
    c.what = what;
    // Filled by position, with two batches at the median's rate. A field added to or moved within
    // the figures of a repetition changes what these values mean without a compiler error where
    // the types still fit.
    for (double m : medians) c.repetitions.push_back({m, {m, m}, {0, 0}, {}, {}, {}});
    // Only the first figure follows from the medians; the others are the same for every case, so a
    // test that depends on them sets fps itself, as the first chart test does.
    c.fps = {bench::median(medians), 1, 2, 0, 0};
    run.cases.push_back(c);
  }
  return run;
}
// The usual way in: labels are turned into cases first, so a test can name its cases by what
// happens to them instead of by mode.
bench::Run runOf(const std::vector<std::pair<std::string, std::vector<double>>>& cases) {
  std::vector<std::pair<bench::Case, std::vector<double>>> v;
  for (const auto& [label, medians] : cases) v.emplace_back(labelled(label), medians);
  return runOf(v);
}

// What the comparison said of each labelled case.
std::map<std::string, bench::CaseComparison> comparedOf(const bench::Run& run) {
  std::map<std::string, bench::CaseComparison> by;
  for (const auto& c : run.cases) {
    EXPECT_TRUE(c.compared) << c.name();
    // A case without a comparison has already failed the check above. It is left out of the map,
    // since reading the empty optional would be undefined.
    if (c.compared) by[c.name()] = *c.compared;
  }
  return by;
}
// The result refers into the caller's map. A temporary map passed here lives to the end of the
// full expression, which is enough inside one EXPECT, but a reference kept longer needs a named
// map. An unknown label fails and gives an empty comparison, so the test can go on.
const bench::CaseComparison& of(const std::map<std::string, bench::CaseComparison>& by, const std::string& label) {
  static const bench::CaseComparison none;
  const auto it = by.find(labelled(label).name());
  EXPECT_NE(it, by.end()) << label;
  return it == by.end() ? none : it->second;
}

TEST(BenchCompare, ChangesOnlyBeyondTheNoiseAndTheThreshold) {
  const std::vector<double> base{1000, 1010, 990, 1005, 995};
  const bench::Baseline before = bench::baselineOf(runOf({{"same", base},
                                                          {"slower", base},
                                                          {"small", base},
                                                          {"noisy", base},
                                                          {"overlapping", base},
                                                          {"few", {1000, 1010, 990}},
                                                          {"four against five", base},
                                                          {"gone", base}}));
  // Medians against the earlier 1000: "slower" 900 and wholly apart, p = 2 / 252 = 0.0079; "small"
  // 980, a change below the threshold; "noisy" 1000 but from 800 to 1200; "overlapping" 935,
  // though its fastest value of 1000 lies among the earlier ones. "gone" is missing here and "new"
  // was missing before.
  bench::Run now = runOf({{"same", {1002, 998, 1008, 993, 1001}},
                          {"slower", {900, 909, 891, 905, 896}},
                          {"small", {980, 990, 970, 985, 975}},
                          {"noisy", {800, 1200, 1000, 900, 1100}},
                          {"overlapping", {930, 940, 935, 1000, 925}},
                          {"few", {900, 910, 890}},
                          {"four against five", {280, 300, 250, 290}},
                          {"new", base}});
  bench::compare(now, before, {.name = "old.json"});
  // The lambda owns its copy of the results, made from the first comparison, so the second
  // comparison further down cannot change what it reports.
  auto verdict = [by = comparedOf(now)](const std::string& label) { return of(by, label).change; };
  EXPECT_EQ(verdict("same"), "no change");
  EXPECT_EQ(verdict("slower"), "slower");
  EXPECT_EQ(verdict("small"), "no change") << "2 % is below the threshold of 5 %";
  EXPECT_EQ(verdict("noisy").rfind("unsure", 0), 0u) << verdict("noisy");
  EXPECT_EQ(verdict("overlapping").rfind("unsure: p", 0), 0u)
      << "6 % slower but one repetition overlaps: not shown, and not no change either: " << verdict("overlapping");
  // With three earlier repetitions the best p-value for 8 new ones is 2 / 165 = 0.0121, and for 9
  // it is 2 / 220 = 0.0091, the first below 0.01.
  EXPECT_EQ(verdict("few"), "too few repetitions for p < 0.01: needs 9") << "against the earlier run's three";
  EXPECT_EQ(verdict("four against five"), "too few repetitions for p < 0.01: needs 5")
      << "3.6 times slower and spread 8 %, but four against five can give p 0.016 at best";
  EXPECT_EQ(verdict("new"), "only in this run");
  ASSERT_TRUE(now.compared);
  EXPECT_EQ(now.compared->onlyBefore, std::vector<std::string>{labelled("gone").name()});
  EXPECT_EQ(now.compared->onlyNow, std::vector<std::string>{labelled("new").name()});
  // Comparing again replaces the verdicts already stored in the run. Only the threshold differs,
  // so the change of verdict for "small" comes from that alone.
  bench::compare(now, before, {.name = "old.json", .thresholdPercent = 1});
  EXPECT_EQ(of(comparedOf(now), "small").change, "slower") << "2 % is above a threshold of 1 %";
}

// Where both runs have each repetition's rate relative to the machine's speed of its moment, that
// is what is tested: a machine 20 % slower throughout is no change, a drawing 10 % slower on the same
// machine is. A run without it (an older file) is compared by its rates.
TEST(BenchCompare, TestsRatesRelativeToTheMachinesSpeedWhereBothRunsHaveThem) {
  // The relative figures have the same shape as the rates, 0.80 in the middle and about 1 % either
  // side, so a scale of 0.9 sets the two sides wholly apart.
  const std::vector<double> base{1000, 1010, 990, 1005, 995}, relative{0.80, 0.81, 0.79, 0.805, 0.795};
  bench::Run then = runOf({{"machine slower", base}, {"drawing slower", base}, {"old file", base}});
  bench::Run now = runOf({{"machine slower", {800, 808, 792, 804, 796}},
                          {"drawing slower", {1000, 1010, 990, 1005, 995}},
                          {"old file", {900, 909, 891, 905, 896}}});
  for (bench::Run* run : {&then, &now})
    for (auto& c : run->cases) {
      // The earlier run gets no relative figures for this case while the later one does. One side
      // without them is enough to send the case back to comparing rates.
      if (run == &then && c.name() == labelled("old file").name()) continue;
      // Only the later run's "drawing slower" is scaled. Its rates equal the earlier ones, so the
      // verdict "slower" can come from the relative figures alone; for "machine slower" it is the
      // rates that fell and the relative figures that stayed.
      const double scale = run == &now && c.name() == labelled("drawing slower").name() ? 0.9 : 1;
      for (size_t i = 0; i < relative.size(); ++i) c.repetitions[i].relative = relative[i] * scale;
    }
  bench::compare(now, bench::baselineOf(then), {.name = "old.json"});
  const auto compared = comparedOf(now);
  EXPECT_EQ(of(compared, "machine slower").change, "no change");
  // The plain rates still show the drop, 800 / 1000 = 0.8, although the verdict does not rest on
  // them.
  EXPECT_NEAR(of(compared, "machine slower").rateRatio.value_or(0), 0.8, 1e-9) << "the rates' own ratio is kept";
  EXPECT_EQ(of(compared, "drawing slower").change, "slower");
  ASSERT_TRUE(of(compared, "drawing slower").ratio);
  EXPECT_NEAR(of(compared, "drawing slower").ratio->ratio, 0.9, 1e-9);
  EXPECT_EQ(of(compared, "drawing slower").measure, "relative to the machine's speed");
  EXPECT_EQ(of(compared, "old file").change, "slower");
  EXPECT_EQ(of(compared, "old file").measure, "rate");
}

// Processes that fall into a fast and a slow group, in other proportions on each side: the ratio of
// the medians would jump between the groups (here 0.77), the ratio over every pair stays at the 10 %
// by which each group slowed.
TEST(BenchStats, TheRatioHoldsWhenProcessesFallIntoTwoGroups) {
  std::vector<double> before, now;
  for (int i = 0; i < 10; ++i) {
    const double jitter = 1 + 0.002 * i;
    // Six of ten are in the fast group before and four now, and within each group every value is
    // 0.9 of its level before. The earlier median thus lies in the fast group, near 0.651, and the
    // later one in the slow group, near 0.412.
    before.push_back((i < 6 ? 0.65 : 0.45) * jitter);
    now.push_back((i < 4 ? 0.65 : 0.45) * 0.9 * jitter);
  }
  // Of the 100 pairs, 48 compare like with like at about 0.9, 36 set a slow value against a fast
  // one and 16 the reverse. The middle pair therefore lies among the 48, which keeps the ratio at
  // 0.9.
  const bench::Interval r = bench::ratioInterval(now, before, 1);
  EXPECT_NEAR(r.ratio, 0.9, 0.01);
  EXPECT_LT(bench::median(now) / bench::median(before), 0.8);
}

// A run that looks at its figures several times tests each look at its share of the significance:
// five repetitions against five, wholly apart (p = 2/252), are a change at one look and not at three.
// An interval inside the threshold is no change, however large the spread.
TEST(BenchCompare, EachLookTestsAtItsShareOfTheSignificance) {
  const std::vector<double> base{1000, 1010, 990, 1005, 995};
  std::vector<double> wide, wideToo;  // 30 repetitions a side, 7.5 % apart from one another
  for (int i = 0; i < 30; ++i) {
    // Each side covers about 900 to 1130 but differs from the other by only 1 throughout, so the
    // spread is large while the interval of the ratio stays close to 1.
    wide.push_back(std::vector<double>{1000, 1100, 900, 1050, 950}[i % 5] + i);
    wideToo.push_back(wide.back() + 1);
  }
  const bench::Baseline before = bench::baselineOf(runOf({{"slower", base}, {"spread", wide}}));
  bench::Run now = runOf({{"slower", {900, 909, 891, 905, 896}}, {"spread", wideToo}});
  bench::compare(now, before, {.name = "old.json", .looks = 1});
  EXPECT_EQ(now.cases[0].compared->change, "slower");
  EXPECT_EQ(now.cases[1].compared->change, "no change");
  bench::compare(now, before, {.name = "old.json", .looks = 3});
  // Three looks leave 0.01 / 3 = 0.0033 for each. Against five earlier repetitions, 6 reach 2 /
  // 462 = 0.0043 at best and 7 reach 2 / 792 = 0.0025.
  EXPECT_EQ(now.cases[0].compared->change, "too few repetitions for p < 0.0033: needs 7");
  EXPECT_EQ(now.compared->looks, 3);
  // "spread" is not listed: no change counts as decided, and more rounds are for cases whose
  // verdict is still open.
  EXPECT_EQ(bench::undecidedCases(now), std::vector<std::string>{labelled("slower").name()});
}

// The least repetitions: the rank test's smallest p is 2 in the orderings of both sides, and a case
// that cannot reach the significance says how many it would need, of this run against the earlier
// run's count, or a side where both gain repetitions together (--against).
TEST(BenchCompare, TooFewRepetitionsSayHowManyAreNeeded) {
  EXPECT_NEAR(bench::smallestP(5, 5), 2.0 / 252, 1e-15);
  // Nine repetitions split four and five can be ordered in 126 ways, and wholly apart in either
  // direction makes two of them.
  EXPECT_NEAR(bench::smallestP(4, 5), 2.0 / 126, 1e-15);
  EXPECT_NEAR(bench::smallestP(1, 200), 2.0 / 201, 1e-15);
  // A side with no repetitions can show nothing, so the smallest p-value is 1.
  EXPECT_EQ(bench::smallestP(0, 5), 1);
  // The number of orderings, about 1e29, is far beyond a 64-bit integer, which ends near 1.8e19,
  // so it cannot be counted in one.
  EXPECT_NEAR(bench::smallestP(50, 50), 2 / 1.0089134454556417e29, 1e-40) << "no overflow on the way";
  // `together` tells whether both sides gain repetitions. Four looks leave 0.0025: with five
  // earlier ones fixed, 7 give 2 / 792 = 0.00253, just too much, so 8 are needed; growing
  // together, six against six give 2 / 924 = 0.0022.
  const struct {
    size_t earlier;
    int looks;
    bool together;
    int needed;
  } needs[] = {
      {5, 1, false, 5}, {4, 1, false, 6}, {3, 1, false, 9}, {1, 1, false, 200},
      {5, 1, true, 5},  {5, 4, true, 6},  {5, 4, false, 8}, {100, 1, false, 2},
  };
  for (const auto& n : needs)
    EXPECT_EQ(bench::repetitionsNeeded(n.earlier, bench::significanceOf(n.looks), n.together), n.needed)
        << n.earlier << " earlier, " << n.looks << " looks, together " << n.together;
  // One earlier repetition and a limit of 0.001 would take 1999 new ones, as 2 / 2000 = 0.001.
  // Past the cap of 1000 the answer is 0, which means no number and not that none are needed.
  EXPECT_EQ(bench::repetitionsNeeded(1, 0.001, false), 0) << "more than 1000";
}

// A run of another host, driver, desktop, CPU, present path or version is not comparable: every
// case in both says which differ, the table says so on every line and once what they were; unknown
// fields (an older file's) differ from nothing. --force compares them all the same, and still says.
TEST(BenchCompare, UnlikeRunsAreNotComparableUnlessForced) {
  const std::vector<double> base{1000, 1010, 990, 1005, 995}, slower{900, 909, 891, 905, 896};
  bench::Run then = runOf({{"same", base}, {"slower", base}});
  then.version = "1.0";
  then.context = {};
  then.context.host = "sdl";
  then.context.videoDriver = "x11";
  then.context.cpu = "AMD EPYC";
  bench::Run now = runOf({{"same", base}, {"slower", slower}, {"new", base}});
  now.version = "1.0";
  now.context.host = "memory";
  now.context.videoDriver = "memory";
  now.context.cpu = "Intel Xeon";
  now.context.desktopMode = "1280x1024x32";  // unknown in the earlier run
  // Each entry holds the field, its value in this run and then its value in the earlier one. The
  // desktop mode is absent because the earlier run does not know it, and the version because both
  // are "1.0".
  const std::vector<bench::Difference> expected{
      {"host", "memory", "sdl"}, {"video driver", "memory", "x11"}, {"CPU model", "Intel Xeon", "AMD EPYC"}};
  EXPECT_EQ(bench::differences(bench::likenessOf(now), bench::likenessOf(then)).size(), 3u);
  const std::string differ = "host, video driver and CPU model differ";

  bench::compare(now, bench::baselineOf(then), {.name = "old.json"});
  auto by = comparedOf(now);
  for (const char* label : {"same", "slower"}) {
    EXPECT_EQ(of(by, label).change, "not comparable: " + differ) << label;
    EXPECT_FALSE(of(by, label).ratio) << "no ratio of unlike runs";
  }
  EXPECT_EQ(of(by, "new").change, "only in this run");
  ASSERT_TRUE(now.compared);
  ASSERT_EQ(now.compared->unlike.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(now.compared->unlike[i].what, expected[i].what);
    EXPECT_EQ(now.compared->unlike[i].now, expected[i].now);
    EXPECT_EQ(now.compared->unlike[i].before, expected[i].before);
  }
  EXPECT_TRUE(bench::undecidedCases(now).empty()) << "no rounds for what cannot be compared";
  const std::string table = bench::toTable(now);
  EXPECT_NE(table.find("the runs differ: host memory here, sdl in old.json; video driver memory here, x11 in "
                       "old.json; CPU model Intel Xeon here, AMD EPYC in old.json: the cases are not comparable"),
            std::string::npos)
      << table;
  const std::string csv = bench::toCsv(now);
  // The leading comma and the closing line break pin these to the last two columns of the line.
  // Both are quoted because the list of fields has a comma in it.
  EXPECT_NE(csv.find(",\"host, video driver and CPU model differ\",\"not comparable: " + differ + "\"\n"),
            std::string::npos)
      << "quoted, as CSV quotes a field with commas: " << csv;

  // The same two runs again, now forced. `by` holds copies of the first verdicts, so it has to be
  // collected again after this call.
  bench::compare(now, bench::baselineOf(then), {.name = "old.json", .force = true});
  by = comparedOf(now);
  EXPECT_EQ(of(by, "same").change, "no change");
  EXPECT_EQ(of(by, "slower").change, "slower");
  EXPECT_TRUE(now.compared->forced);
  size_t lines = 0;
  // Each hit moves `at` one past its start, so the search finds the next one and ends at npos. The
  // "new" case has nothing to be compared with and adds no hit, which leaves two.
  for (size_t at = 0; (at = bench::toTable(now).find("compared all the same: " + differ, at)) != std::string::npos;
       ++at)
    ++lines;
  EXPECT_EQ(lines, 2u) << "on the line of each case in both runs";
  const json written = bench::toJson(now);
  EXPECT_EQ(written["compared"]["unlike"][2],
            (json{{"what", "CPU model"}, {"now", "Intel Xeon"}, {"before", "AMD EPYC"}}));
  EXPECT_EQ(written["compared"]["forced"], true);

  // With equal contexts and versions nothing is left to differ, so the runs compare without being
  // forced.
  then.context = now.context;
  bench::compare(now, bench::baselineOf(then), {.name = "old.json"});
  EXPECT_TRUE(now.compared->unlike.empty());
  EXPECT_EQ(of(comparedOf(now), "slower").change, "slower");
}

// A case whose repetitions spread more than the threshold is noisy: its notes say so, and the run
// has one line of advice.
TEST(BenchCompare, NoisyCasesAreNotedWithOneLineOfAdvice) {
  // Builds one process's results with both cases in the same order, at the rates given. Merging
  // needs repetitions that hold the same cases.
  auto repetition = [](double steady, double noisy) {
    bench::Repetition r;
    for (const auto& [label, fps] : {std::pair{"steady", steady}, {"noisy", noisy}}) {
      bench::Result c;
      c.what = labelled(label);
      c.batchFps = {fps, fps};
      c.batchPreempted = {0, 0};
      r.cases.push_back(c);
    }
    return r;
  };
  bench::Options o;
  o.threshold = 5;
  // Spread is the standard deviation over the mean: 1000 and 1010 give 7.07 / 1005 = 0.7 %, and
  // 1000 and 1300 give 212 / 1150 = 18 %. The threshold of 5 % from the options lies between them.
  const bench::Run run = bench::mergeRepetitions({repetition(1000, 1000), repetition(1010, 1300)}, o);
  ASSERT_EQ(run.cases.size(), 2u);
  EXPECT_FALSE(run.cases[0].noisy) << "spread 0.7 %";
  EXPECT_TRUE(run.cases[1].noisy) << "spread 18 %";
  bench::Run withThreshold = run;
  // The noisy marks were set in the merge, from the options. The advice takes the percentage it
  // prints from the run's context, so it is filled in here.
  withThreshold.context.thresholdPercent = 5;
  EXPECT_EQ(bench::noisyAdvice(withThreshold),
            "1 of 2 cases noisy (their repetitions spread more than 5 %): pin the run to a few CPUs (taskset -c 2,3 "
            "vorbel-bench ...), close other programs, or give more --repetitions");
  std::istringstream table(bench::toTable(run));
  std::vector<std::string> rows;
  for (std::string line; std::getline(table, line);)
    if (line.rfind(labelled("steady").name(), 0) == 0 || line.rfind(labelled("noisy").name(), 0) == 0)
      rows.push_back(line);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].find("noisy"), std::string::npos) << rows[0];
  // The last seven characters are two spaces and the word, so the note must end the line with
  // nothing after it.
  EXPECT_EQ(rows[1].substr(rows[1].size() - 7), "  noisy") << rows[1];
  EXPECT_EQ(bench::noisyAdvice(bench::mergeRepetitions({repetition(1000, 1000)}, o)), "")
      << "one repetition: no spread";
}

// What a repetition hands on reads back as it was; anything else names the field found wrong.
TEST(BenchJson, ARepetitionReadsBackAsItWasHandedOn) {
  bench::Repetition rep;
  rep.context.host = "memory";
  rep.context.displayModes = {"320x240x16"};
  rep.context.cpus = 4;
  rep.context.affinity = {2, true};
  rep.context.cpuFrequency.governor = "performance";
  rep.context.cpuFrequency.boost = false;
  rep.context.loadAverage = {bench::LoadAverage{0.5, 1, 2}};
  rep.context.batches = 2;
  rep.context.bandwidth = {{153600, 20.5, 10.25}};
  bench::Result r;
  r.what = {test("sprite"), {320, 240, 16}, true};
  r.batchFps = {1000.5, 1100};
  r.batchPreempted = {0, 3};
  r.batchBoundFps = {2000, 2100};
  r.frameMs = {0.5, 1.5};
  r.drawMs = 0.75;
  r.presentMs = 0.25;
  r.width = 320;
  r.height = 240;
  r.bitsPerPixel = 16;
  r.modeChanged = true;
  r.invalid = {"the window was moved"};
  r.bound = {76800, 307200, 0, 5000};
  rep.cases = {r};
  // This good document is the start for every damaged one below, so it must hold at least one case
  // and one bandwidth entry for them to alter.
  const json handed = bench::toJson(rep);
  EXPECT_EQ(handed["schema"], bench::kSchema);
  bench::Repetition back;
  std::string error;
  ASSERT_TRUE(bench::fromJson(handed, true, &back, &error)) << error;
  // Comparing the two JSON forms covers whatever toJson writes, without a list of fields here that
  // would have to grow with the structure.
  EXPECT_EQ(bench::toJson(back), handed);
  EXPECT_EQ(back.cases[0].what.test, test("sprite"));
  EXPECT_EQ(back.cases[0].batchPreempted, r.batchPreempted);
  EXPECT_FALSE(back.context.cpuFrequency.mhz) << "unknown stays unknown";

  // Each entry damages one field of a good document and gives the key that the error has to name.
  // The change works on a JSON value, so it can produce types the structure itself could never
  // hold.
  const struct {
    const char* change;
    std::function<void(json&)> make;
    const char* named;
  } wrong[] = {
      {"no batches", [](json& j) { j["cases"][0].erase("batches"); }, "\"batches\""},
      {"a batch that is not a rate", [](json& j) { j["cases"][0]["batches"][1] = "fast"; }, "\"batches\""},
      {"no time for the drawing", [](json& j) { j["cases"][0]["split_ms"]["drawing"] = nullptr; }, "\"drawing\""},
      {"a test of no name we know", [](json& j) { j["cases"][0]["test"] = "paint"; }, "\"test\""},
      {"a name of another case", [](json& j) { j["cases"][0]["name"] = "sprite elsewhere"; }, "\"name\""},
      {"a width in halves", [](json& j) { j["cases"][0]["obtained"]["width"] = 320.5; }, "\"width\""},
      {"a width past an int", [](json& j) { j["cases"][0]["obtained"]["width"] = 1ull << 40; }, "\"width\""},
      {"no cases", [](json& j) { j.erase("cases"); }, "\"cases\""},
      {"no affinity", [](json& j) { j["context"].erase("affinity"); }, "\"affinity\""},
      {"a load of two figures",
       [](json& j) {
         // Two plain numbers in braces become a JSON array of two, one short of the three figures
         // a load average has.
         j["context"]["load_average"] = {1, 2};
       },
       "\"load_average\""},
      {"a buffer of minus one bytes", [](json& j) { j["context"]["bandwidth"][0]["bytes"] = -1; }, "\"bandwidth\""},
  };
  for (const auto& w : wrong) {
    // A fresh copy for each entry, so the damage does not add up and the field named in the error
    // is the one just changed.
    json j = handed;
    w.make(j);
    error.clear();
    EXPECT_FALSE(bench::fromJson(j, true, &back, &error)) << w.change;
    EXPECT_NE(error.find(w.named), std::string::npos) << w.change << ": " << error;
  }
  json noContext = handed;
  noContext.erase("context");
  // With the flag false the context may be missing altogether, where the same document with `true`
  // would need it.
  EXPECT_TRUE(bench::fromJson(noContext, false, &back, &error)) << "the other program's context is not read";
}

TEST(BenchSteps, LooksAtTheFiguresAfterTwiceAsManyRepetitionsUpToTheLimit) {
  // The counts double from the first number, and the limit is always the last look: from 5 with a
  // limit of 12 come 5 and 10, then 12 in place of 20. Without another program to run against
  // there is a single look, whatever the limit.
  const struct {
    int repetitions, most;
    bool against;
    std::vector<int> points;
  } plans[] = {
      {5, 40, true, {5, 10, 20, 40}},
      {2, 8, true, {2, 4, 8}},
      {5, 12, true, {5, 10, 12}},
      {4, 4, true, {4}},
      {5, 40, false, {5}},
  };
  for (const auto& plan : plans) {
    bench::Options o;
    o.repetitions = plan.repetitions;
    o.maxRepetitions = plan.most;
    if (plan.against) o.against = "other";
    EXPECT_EQ(bench::lookPoints(o), plan.points) << plan.repetitions << " to " << plan.most;
  }
  bench::Options o;
  EXPECT_EQ(bench::turnsOf(o, 2, 3), (std::vector<bench::Turn>{{2, true}, {3, true}}));
  o.against = "other";
  // The program that goes first alternates: ours in odd repetitions, the other in even ones. A
  // machine that slows steadily then does not always burden the same side.
  EXPECT_EQ(bench::turnsOf(o, 1, 3),
            (std::vector<bench::Turn>{{1, true}, {1, false}, {2, false}, {2, true}, {3, true}, {3, false}}))
      << "AB BA AB";
}

// Stands in for the processes of a run: each repetition asked for, of every case its arguments
// name, at the rate `rate` gives this program (ours) or the other one.
struct Processes {
  // Must be set before the launcher is used, since calling an empty std::function throws. It sees
  // the case and the side, so a test can slow one drawing of one program.
  std::function<double(const bench::Case&, bool ours)> rate;
  std::vector<std::string> log;  // "ours 1 all", "theirs 5 sprite"...
  // By default a process ends with status 0 and hands on its results as JSON text. A test replaces
  // this to make one side fail or answer wrongly.
  std::function<bench::Finished(bool ours, const bench::Repetition&)> hand = [](bool, const bench::Repetition& r) {
    return bench::Finished{0, bench::toJson(r).dump(), ""};
  };

  // The launcher keeps a pointer to this object, so the object has to outlive any Measurement it
  // is given to and must not be moved meanwhile.
  bench::Launch launch() {
    return [this](const std::string& program, const std::vector<std::string>& args) {
      bench::Options o;
      std::string message;
      EXPECT_EQ(parse(args, &o, &message), bench::Parsed::Run) << message;
      // An empty program name means this program itself; the other one comes with its name.
      const bool ours = program.empty();
      log.push_back(std::string(ours ? "ours " : "theirs ") + std::to_string(o.repetition) + " " +
                    (o.tests.size() == 1 ? o.tests[0]->name : "all"));
      bench::Repetition r;
      for (const bench::Test* t : o.tests)
        for (const host::Mode& m : o.modes) {
          bench::Result c;
          c.what = {t, m, o.fullscreen};
          // Each repetition is 0.1 % faster than the one before, so rates within a side are never
          // tied. Over eight repetitions 1000 reaches 1008 and 900 reaches 907.2, which leaves the
          // two sides wholly apart.
          const double fps = rate(c.what, ours) * (1 + 0.001 * o.repetition);
          c.batchFps = {fps, fps};
          c.batchPreempted = {0, 0};
          // The bound is the same for both programs and far above the rates, so the rates relative
          // to it have the same ratio as the rates themselves.
          c.batchBoundFps = {1e6, 1e6};
          c.bound.fps = 1e6;
          r.cases.push_back(c);
        }
      return hand(ours, r);
    };
  }
};

// Two repetitions tell nothing, so every case gets a round more; at four, the cases of the same
// rate are no change and the sprite, 10 % slower, is not yet shown to be; at eight it is.
TEST(BenchSteps, ARunAgainstAnotherProgramAddsRoundsForTheCasesStillUndecided) {
  bench::Options o;
  std::string message;
  ASSERT_EQ(parse({"--host", "memory", "--mode", "320x240x32", "--fullscreen", "--repetitions", "2",
                   "--max-repetitions", "8", "--against", "other"},
                  &o, &message),
            bench::Parsed::Run)
      << message;
  Processes processes;
  // Test 3 is the sprite, and it is slower in this program only; every other case runs at the same
  // rate on both sides.
  processes.rate = [](const bench::Case& c, bool ours) { return ours && c.test->number == 3 ? 900 : 1000; };
  bench::FramesFolder frames;
  bench::Measurement measured(o, frames, processes.launch());
  // The first round is measured before the comparison, which then asks the same Measurement for
  // further rounds as long as cases are undecided.
  ASSERT_EQ(measured.measure(o, 1, o.repetitions).status, 0);
  bench::Run run;
  // No earlier results are passed in, because the other side of this comparison is measured in the
  // same run.
  const bench::Outcome outcome = bench::compareRun(o, std::nullopt, measured, &run);
  ASSERT_EQ(outcome.status, 0) << outcome.message;
  ASSERT_TRUE(run.compared);
  EXPECT_EQ(run.compared->looks, 3);
  EXPECT_EQ(run.compared->file, "other");
  for (const bench::CaseResult& c : run.cases) {
    SCOPED_TRACE(c.name());
    ASSERT_TRUE(c.compared && c.compared->looks);
    std::vector<size_t> counts;
    for (const bench::Look& look : *c.compared->looks) counts.push_back(look.repetitions);
    const bool sprite = c.what.test == test("sprite");
    // At four against four the best p-value is 2 / 70 = 0.029, above the 0.0033 a look may use, so
    // the sprite goes on to eight, where it is 2 / 12870. The others are already settled as no
    // change at four.
    EXPECT_EQ(counts, (sprite ? std::vector<size_t>{2, 4, 8} : std::vector<size_t>{2, 4}));
    // Both sides grow together here, so the count is for equal sides: five against five give
    // 0.0079 and six against six 2 / 924 = 0.0022.
    EXPECT_EQ(c.compared->looks->front().change, "too few repetitions for p < 0.0033: needs 6");
    EXPECT_EQ(c.compared->change, sprite ? "slower" : "no change");
    EXPECT_EQ(c.repetitions.size(), counts.back());
  }
  // The first four repetitions run every test, as nothing is decided after two. From the fifth on
  // only the sprite is asked for, and the alternation of the programs continues across the rounds.
  const std::vector<std::string> expected{"ours 1 all",    "theirs 1 all",    "theirs 2 all",    "ours 2 all",
                                          "ours 3 all",    "theirs 3 all",    "theirs 4 all",    "ours 4 all",
                                          "ours 5 sprite", "theirs 5 sprite", "theirs 6 sprite", "ours 6 sprite",
                                          "ours 7 sprite", "theirs 7 sprite", "theirs 8 sprite", "ours 8 sprite"};
  EXPECT_EQ(processes.log, expected);
}

// What the other program hands on that cannot be compared ends the run with one line, or none
// where the program said why itself.
TEST(BenchSteps, AnotherProgramThatCannotBeComparedStopsTheRun) {
  bench::Options o;
  std::string message;
  ASSERT_EQ(parse({"--host", "memory", "--test", "sprite", "--mode", "320x240x32", "--repetitions", "2", "--against",
                   "other"},
                  &o, &message),
            bench::Parsed::Run)
      << message;
  using Hand = std::function<bench::Finished(const bench::Repetition&)>;
  // Each entry gives what the other program hands on and how the run must end. This program's
  // first repetition succeeds, so the failure found is the other's repetition 1.
  const struct {
    const char* what;
    Hand hand;
    int status;
    std::string said;
  } others[] = {
      {"no results",
       [](const bench::Repetition&) {
         return bench::Finished{0, "{}", ""};
       },
       1, "other: repetition 1 handed on no results"},
      {"another schema",
       [](const bench::Repetition&) {
         return bench::Finished{0, R"({"schema": "vorbel-bench/1", "cases": []})", ""};
       },
       1, "--against: other does not hand on results of the schema vorbel-bench/2"},
      {"other cases",
       [](bench::Repetition r) {
         // The repetition is a parameter by value so it can be changed: it stays well formed and
         // differs only in which test it says it ran.
         r.cases[0].what.test = test("text");
         return bench::Finished{0, bench::toJson(r).dump(), ""};
       },
       1, "--against: other ran other cases than this program"},
      {"a batch that is not a rate",
       [](const bench::Repetition& r) {
         json j = bench::toJson(r);
         j["cases"][0]["batches"][0] = "fast";
         return bench::Finished{0, j.dump(), ""};
       },
       1, "other: repetition 1 handed on results that do not read: \"batches\" is missing or not what it should be"},
      {"bad input",
       [](const bench::Repetition&) {
         // Status 2 is passed on as it is, with no message, because that program has already said
         // what was wrong with its input.
         return bench::Finished{2, "", ""};
       },
       2, ""},
      {"a failure it said",
       [](const bench::Repetition&) {
         return bench::Finished{1, "", ""};
       },
       1, ""},
      {"killed",
       [](const bench::Repetition&) {
         // 128 plus the signal's number is the shell's way of reporting a process ended by a
         // signal, here 137. Such a process could not explain itself, so this run names the signal
         // and ends with status 1.
         return bench::Finished{128 + SIGKILL, "", ""};
       },
       1, "other: repetition 1 of 2 ended by Killed"},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.what);
    Processes processes;
    processes.rate = [](const bench::Case&, bool) { return 1000; };
    // Only the other side's answers go through the entry's function; this program's stay good, so
    // the outcome can be traced to the other one.
    processes.hand = [&](bool ours, const bench::Repetition& r) {
      return ours ? bench::Finished{0, bench::toJson(r).dump(), ""} : other.hand(r);
    };
    bench::FramesFolder frames;
    bench::Measurement measured(o, frames, processes.launch());
    const bench::Outcome outcome = measured.measure(o, 1, o.repetitions);
    EXPECT_EQ(outcome.status, other.status);
    EXPECT_EQ(outcome.message, other.said);
  }
}

TEST(BenchSteps, TheReportIsInTheFormatAskedAndNamesTheCasesThatCouldNotRun) {
  bench::Run run = runOf({{labelled("ran"), {1000}}, {labelled("did not"), {}}});
  // The case has no repetitions, and this reason is what the report must give for it in place of
  // figures.
  run.cases[1].failed = "out of memory";
  bench::Options o;
  o.format = bench::findFormat("csv");
  const bench::Outputs out = bench::report(o, run);
  EXPECT_EQ(out.failures, std::vector<std::string>{labelled("did not").name() + ": could not be run: out of memory"});
  EXPECT_EQ(out.text, bench::toCsv(run));
  EXPECT_EQ(out.svg, "") << "no chart asked for";
  o.svg = "chart.svg";
  EXPECT_EQ(bench::report(o, run).svg, bench::toSvg(run));
}

// Google Benchmark's JSON: a run a repetition, its frames the iterations, times per frame in ns
// (the wall time over the batches, and the process's CPU time); the aggregates of both; a case
// that never ran as an error, without times for compare.py to compare.
TEST(BenchFormats, GoogleBenchmarksJsonHasARunARepetitionAndTimesPerFrame) {
  bench::Run run = runOf({{labelled("ran"), {1000, 500, 800}}, {labelled("never"), {}}});
  run.cases[1].failed = "out of memory";
  run.cases[0].valid = false;
  run.cases[0].invalid = {"the window was moved"};
  for (size_t i = 0; i < 3; ++i) {
    bench::RepetitionFigures& r = run.cases[0].repetitions[i];
    // A batch has 100 frames, so a rate of 250 stands for 0.4 s. The three repetitions take 0.2,
    // 0.5 and 0.225 s for their 200 frames.
    r.batches = {1000, std::vector<double>{1000, 250, 800}[i]};  // 0.1 s and 0.4, 0.1 or 0.125 s
    r.batchCpuSeconds = {0.05, 0.1 * double(i + 1)};
  }
  run.context.cpuMhz = 2596.12;
  run.context.caches = {{"Data", 1, 49152, 1}, {"Unified", 3, 33554432, 15}};
  const json g = json::parse(bench::toGbench(run));
  EXPECT_EQ(g["context"]["mhz_per_cpu"], 2596);
  EXPECT_EQ(g["context"]["caches"][1],
            (json{{"type", "Unified"}, {"level", 3}, {"size", 33554432}, {"num_sharing", 15}}));
  const json& b = g["benchmarks"];
  // Three repetitions, four aggregates (mean, median, standard deviation and coefficient of
  // variation) and one error entry; the indexes below follow this order.
  ASSERT_EQ(b.size(), 3u + 4 + 1);
  // Seconds for both batches over their 200 frames, in nanoseconds: the first repetition gives
  // 1,000,000 ns a frame.
  const double real[] = {1e9 * 0.2 / 200, 1e9 * 0.5 / 200, 1e9 * 0.225 / 200};
  const double cpu[] = {1e9 * 0.15 / 200, 1e9 * 0.25 / 200, 1e9 * 0.35 / 200};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b[i]["run_type"], "iteration");
    EXPECT_EQ(b[i]["repetition_index"], i);
    EXPECT_EQ(b[i]["repetitions"], 3);
    EXPECT_EQ(b[i]["iterations"], 200) << "the frames of its batches";
    EXPECT_EQ(b[i]["time_unit"], "ns");
    EXPECT_NEAR(b[i]["real_time"].get<double>(), real[i], 1e-6);
    EXPECT_NEAR(b[i]["cpu_time"].get<double>(), cpu[i], 1e-6);
    EXPECT_EQ(b[i]["label"], "not valid: the window was moved");
  }
  EXPECT_EQ(b[3]["name"], b[0]["name"].get<std::string>() + "_mean");
  EXPECT_NEAR(b[3]["real_time"].get<double>(), (real[0] + real[1] + real[2]) / 3, 1e-6);
  EXPECT_NEAR(b[4]["cpu_time"].get<double>(), cpu[1], 1e-6) << "the median";
  // The three times lie 0.5 ms apart around 1.25 ms. Dividing the squares' sum of 0.5 by n - 1 = 2
  // gives 0.25, whose root is 0.5 ms, or 500000 ns.
  EXPECT_NEAR(b[5]["cpu_time"].get<double>(), 500000, 1e-6) << "the sample standard deviation of 0.75, 1.25, 1.75 ms";
  EXPECT_EQ(b[6]["aggregate_name"], "cv");
  EXPECT_EQ(b[6]["aggregate_unit"], "percentage");
  EXPECT_EQ(b[6]["iterations"], 3) << "an aggregate's iterations are the repetitions";
  EXPECT_EQ(b[7]["error_occurred"], true);
  EXPECT_EQ(b[7]["error_message"], "out of memory");
  EXPECT_FALSE(b[7].contains("real_time"));
  EXPECT_EQ(b[7]["family_index"], b[0]["family_index"]) << "one test, one family";
  EXPECT_EQ(b[7]["per_family_instance_index"], 1);
}

// Colour only in the table on a terminal, for faster, slower and not valid, and never with NO_COLOR
// set (to anything but empty); files never have it.
TEST(BenchSteps, TheTableOnATerminalIsColouredUnlessNoColorIsSet) {
  // A pseudo-terminal gives the check a real terminal even where the tests' own output is a pipe.
  // Its other end opens only after grantpt and unlockpt, and O_NOCTTY keeps it from becoming the
  // process's controlling terminal.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(screen, 0);
  const char* saved = std::getenv("NO_COLOR");
  // The value is copied because setenv and unsetenv may invalidate the pointer getenv returned.
  // After this, `saved` serves only to tell whether the variable was set at all.
  const std::string kept = saved ? saved : "";
  unsetenv("NO_COLOR");
  EXPECT_TRUE(bench::colourOn(screen));
  // A number far above any open descriptor: asking about it must give no colour and not an error.
  EXPECT_FALSE(bench::colourOn(terminal + 1000)) << "no terminal";
  setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(bench::colourOn(screen));
  setenv("NO_COLOR", "", 1);
  EXPECT_TRUE(bench::colourOn(screen)) << "set but empty: colour, as no-color.org has it";
  // The environment belongs to the whole process, so it is put back as it was, including the
  // difference between unset and set to an empty value.
  if (saved)
    setenv("NO_COLOR", kept.c_str(), 1);
  else
    unsetenv("NO_COLOR");
  close(screen);
  close(terminal);

  const std::vector<double> base{1000, 1010, 990, 1005, 995};
  bench::Run run =
      runOf({{"slower", {900, 909, 891, 905, 896}}, {"faster", {1100, 1111, 1089, 1105, 1095}}, {"same", base}});
  run.cases[2].valid = false;
  run.cases[2].invalid = {"the window was moved"};
  bench::compare(run, bench::baselineOf(runOf({{"slower", base}, {"faster", base}, {"same", base}})),
                 {.name = "old.json"});
  bench::Options o;
  o.files = {{bench::findFormat("csv"), "run.csv"}};
  const bench::Outputs coloured = bench::report(o, run, true);
  // 31, 32 and 33 are the terminal's red, green and yellow, and 0 resets. The reset has to follow
  // the text at once, or the rest of the line would be coloured too.
  for (const std::string painted :
       {"\033[31mslower\033[0m", "\033[32mfaster\033[0m", "\033[33mnot valid: the window was moved\033[0m"})
    EXPECT_NE(coloured.text.find(painted), std::string::npos) << coloured.text;
  EXPECT_EQ(coloured.files[0].find('\033'), std::string::npos) << "a file has no colours";
  EXPECT_EQ(bench::report(o, run, false).text.find('\033'), std::string::npos);
  o.output = "run.txt";
  EXPECT_EQ(bench::report(o, run, true).text.find('\033'), std::string::npos) << "-o names a file";
  o.output.clear();
  // The output is back to none, so from here the format alone has to keep the colours out although
  // the caller asks for them.
  o.format = bench::findFormat("json");
  EXPECT_EQ(bench::report(o, run, true).text.find('\033'), std::string::npos) << "only the table";
}

class BenchRun : public PlatformTest {};

// Every kind of case on the memory host, then the run's JSON read back, compared with itself,
// written as CSV, a table and Google Benchmark's JSON.
TEST_F(BenchRun, AShortRunGivesFiguresThatReadBackAndNeverPassTheirBound) {
  machine.modes = {{320, 240, 8}, {320, 240, 16}, {320, 240, 24}, {320, 240, 32}};
  bench::Options o;
  o.batches = 3;
  o.warmup = 1;
  o.host = "memory";
  std::vector<bench::Result> results;
  int batches = 0;
  for (const bench::Test& t : bench::allTests()) {
    // Results come five to a test: the window first, then full screen at 8, 16, 24 and 32 bits.
    // Only the window case gets the progress function, so the counter sees one case of each of the
    // four tests.
    results.push_back(bench::runCase({&t, {320, 240, 32}, false}, o, [&] { ++batches; }));
    for (int bpp : {8, 16, 24, 32}) results.push_back(bench::runCase({&t, {320, 240, bpp}, true}, o));
  }
  EXPECT_EQ(batches, 4 * 4) << "every batch reported, warm-up ones too";
  for (const auto& r : results) {
    SCOPED_TRACE(r.what.name());
    EXPECT_EQ(r.batchFps.size(), 3u);
    // Three batches of 100 frames; the warm-up batch is counted by the progress function but
    // leaves no times here.
    EXPECT_EQ(r.frameMs.size(), 300u) << "a time for every frame";
    EXPECT_TRUE(r.invalid.empty() && r.failed.empty());
    EXPECT_GT(r.bound.fps, 0);
    EXPECT_LE(bench::median(r.batchFps), r.bound.fps) << "faster than the bound: its model is wrong";
    ASSERT_EQ(r.batchBoundFps.size(), 3u) << "the bound measured again after every batch";
    EXPECT_EQ(r.bound.fps, bench::median(r.batchBoundFps));
    for (double bound : r.batchBoundFps) EXPECT_GT(bound, 0);
  }
  // The model: a flip at the framebuffer's depth copies nothing, other depths write the 32-bit
  // frame once, a window copies the frame once; the pixel test writes its frame twice.
  const double pixels = 320 * 240;
  // 320 * 240 is 76800 pixels, so a 32-bit frame is 307200 bytes. Index 0 is the text test in a
  // window, 1 the same at 8 bits full screen, 4 at 32 bits, and 19 the pixel test at 32 bits full
  // screen.
  EXPECT_EQ(results[0].bound.copyBytes, pixels * 4);
  EXPECT_EQ(results[1].bound.convertBytes, pixels * 4);
  // One byte a pixel at 8 bits, as the test fills a frame of its own depth; the conversion above
  // is counted in the 32-bit frame it writes.
  EXPECT_EQ(results[1].bound.fillBytes, pixels);
  EXPECT_EQ(results[4].bound.convertBytes + results[4].bound.copyBytes, 0);
  EXPECT_EQ(results[19].bound.fillBytes, 2 * pixels * 4);
  // The bound of a case depends on its own size only, whatever else was run.
  const double alone = bench::boundOf({test("text"), {320, 240, 32}, true}).fps;
  bench::bandwidthFor(1024 * 768 * 4);
  // The doubles are compared exactly, so the bound must come out the same after a larger buffer
  // was measured in between, with no fresh timing of its own size.
  EXPECT_EQ(bench::boundOf({test("text"), {320, 240, 32}, true}).fps, alone);
  EXPECT_FALSE(machine.modeChanged) << "given back after the cases";
  EXPECT_EQ(ddraw::liveObjects(), 0);

  // A repetition handed on and read back, merged.
  const bench::Repetition rep = bench::repetitionOf(bench::context(o), results);
  bench::Repetition handed;
  std::string error;
  ASSERT_TRUE(bench::fromJson(json::parse(bench::toJson(rep).dump()), true, &handed, &error)) << error;
  // The same repetition is merged twice, which gives two repetitions with identical rates: enough
  // to fill every output, never enough for a verdict.
  bench::Run run = bench::mergeRepetitions({handed, handed}, o);
  const json written = bench::toJson(run);
  EXPECT_EQ(written["schema"], bench::kSchema);
  EXPECT_FALSE(written["version"].get<std::string>().empty());
  for (const char* key : {"load_average", "cpu_frequency", "affinity", "bandwidth", "seed"})
    EXPECT_TRUE(written["context"].contains(key)) << key;
  for (const auto& c : run.cases) {
    EXPECT_LE(c.fractionOfBound, 1.0) << c.name();
    for (const auto& r : c.repetitions) EXPECT_GT(r.relative.value_or(0), 0) << c.name();
  }
  bench::Baseline back;
  ASSERT_TRUE(bench::checkResults(written.dump(), &back, &error)) << error;
  ASSERT_EQ(back.cases.size(), results.size());
  EXPECT_EQ(back.cases[0].name, "text 320x240x32 window");
  EXPECT_EQ(back.cases[0].repetitions.size(), 2u);
  bench::compare(run, back, {.name = "back.json"});
  // Two against two can be ordered in 6 ways, so p is at best 2 / 6. Only the start of the message
  // is checked, which leaves the number needed open.
  EXPECT_EQ(run.cases[0].compared->change.rfind("too few repetitions for p < 0.01: needs ", 0), 0u)
      << "two repetitions prove nothing";

  std::istringstream csv(bench::toCsv(run));
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), results.size() + 1);
  // Counting commas counts columns only while no field has a quoted comma in it. The run is
  // compared with itself here, so there is no list of differences to put one there.
  const auto columns = [](const std::string& l) { return std::count(l.begin(), l.end(), ','); };
  for (const auto& l : lines) EXPECT_EQ(columns(l), columns(lines[0])) << l;
  EXPECT_NE(bench::toTable(run).find("sprite 320x240x8 full screen"), std::string::npos);
  const json gbench = json::parse(bench::toGbench(run));
  EXPECT_EQ(gbench["benchmarks"][0]["name"], "text/320x240x32/window");
  EXPECT_EQ(gbench["benchmarks"].size(), results.size() * (2 + 4)) << "an entry per repetition, four aggregates";
  for (const json& b : gbench["benchmarks"]) {
    // Aggregates are skipped: among them the coefficient of variation is not a time, so the
    // comparison of CPU time with real time does not apply.
    if (b["run_type"] != "iteration") continue;
    EXPECT_GT(b["cpu_time"].get<double>(), 0) << b;
    // The CPU clock is read just outside the wall clock's interval, by a system call each time
    // (a few microseconds a batch on a virtual machine): 100 ns a frame of a 100-frame batch.
    EXPECT_LE(b["cpu_time"].get<double>(), b["real_time"].get<double>() * 1.01 + 100) << b;
  }
}

// The chart rendered by rsvg-convert, looked at pixel by pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(double x, double y) const {
    // Pixels are stored row by row at three bytes each, and coordinates are cut to whole pixels.
    // Nothing checks the range, so callers must stay inside the picture.
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

// Writes the SVG to a temporary file, has rsvg-convert draw it as PNG and reads that back. The
// process id in the name keeps test programs that run side by side from using each other's files.
// False means that some step failed.
bool render(const std::string& svg, Picture* p) {
  const std::string base = ::testing::TempDir() + "vorbel-chart-" + std::to_string(getpid());
  FILE* f = std::fopen((base + ".svg").c_str(), "w");
  if (!f) return false;
  std::fputs(svg.c_str(), f);
  std::fclose(f);
  // The white background makes uncovered pixels 0xFFFFFF, the value the tests look for where
  // nothing is drawn. The quotes hold the paths together if the temporary folder has a space in
  // its name.
  const std::string command = "rsvg-convert -b white -o '" + base + ".png' '" + base + ".svg'";
  if (std::system(command.c_str()) != 0) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, (base + ".png").c_str())) return false;
  // Set after the header is read, since reading it fills in the file's own format. Asking for RGB
  // drops alpha and gives the three bytes a pixel that at() counts on.
  image.format = PNG_FORMAT_RGB;
  p->width = int(image.width);
  p->height = int(image.height);
  p->rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without padding, which at() relies on for its offset.
  const bool ok = png_image_finish_read(&image, nullptr, p->rgb.data(), 0, nullptr);
  std::remove((base + ".svg").c_str());
  std::remove((base + ".png").c_str());
  return ok;
}

// Skips the leading '#' and reads the rest as hexadecimal: "#102030" becomes 0x102030, the same
// packing as Picture::at.
uint32_t colour(const char* hex) { return uint32_t(std::strtoul(hex + 1, nullptr, 16)); }

TEST(BenchChart, TheAxisFitsTheDataAndAComparisonShowsBothRuns) {
  if (std::system("command -v rsvg-convert >/dev/null") != 0) GTEST_SKIP() << "no rsvg-convert (librsvg2-bin)";
  const bench::Case text{test("text"), {320, 240, 32}, false}, sprite{test("sprite"), {640, 480, 32}, true};
  bench::Run run = runOf({{text, {1000, 1010, 990, 1005, 995}}, {sprite, {17107, 17000, 17200, 17100, 17150}}});
  // The figures are the median and then the range from slowest to fastest batch. The range matters
  // here: the axis is chosen by its upper end.
  run.cases[0].fps = {1000, 900, 1100, 0, 0};
  run.cases[1].fps = {17107, 16000, 17300, 0, 0};
  for (auto& c : run.cases) c.fractionOfBound = 0.5;
  run.cases[0].bound.fps = 2000;
  run.cases[1].bound.fps = 80000;  // far beyond the data: marked at the edge, the axis unmoved
  run.cases[1].valid = false;
  const std::string svg = bench::toSvg(run);
  EXPECT_NE(svg.find("viewBox=\"0 0 "), std::string::npos);
  const bench::ChartGeometry g = bench::chartGeometry(run);
  // The largest figure is 17300, and the next multiple of 5000 above it is 20000. The bound of
  // 80000 must not count, or the bars would shrink to a fraction of the width.
  EXPECT_EQ(g.axisMax, 20000) << "round ticks up to just past the fastest batch";
  EXPECT_EQ(g.tickStep, 5000);
  Picture p;
  ASSERT_TRUE(render(svg, &p));
  ASSERT_EQ(p.width, int(g.width));
  const uint32_t bar = colour(bench::ChartColours::bar), invalid = colour(bench::ChartColours::invalid),
                 bound = colour(bench::ChartColours::bound);
  EXPECT_EQ(p.at(g.plotLeft + 5, g.barMiddle(0) - 5), bar);
  EXPECT_EQ(p.at(g.x(17107) - 10, g.barMiddle(1) - 5), invalid) << "the largest bar fills most of the axis";
  // 17107 of 20000 is 86 % of the axis, so the bar's end lies past 0.8 of the plot's width.
  EXPECT_GT(g.x(17107), g.plotLeft + 0.8 * (g.plotRight - g.plotLeft));
  EXPECT_EQ(p.at(g.x(17107) + 20, g.barMiddle(1) - 6), 0xFFFFFFu) << "nothing past the bar";
  EXPECT_EQ(p.at(g.x(2000), g.barMiddle(0) - 9), bound) << "the bound's mark";
  EXPECT_EQ(p.at(g.plotRight + 7, g.barMiddle(1)), bound) << "a bound beyond the axis, marked at its edge";
  // The legend's swatches, left to right: median, min to max, bound, not valid.
  std::vector<uint32_t> legend;
  for (double x = 0; x < g.width; ++x) {
    const uint32_t c = p.at(x, g.legendY);
    // Pixels of other colours are passed over, and a repeat of the colour last seen is not added.
    // Swatches that share a colour therefore count once, which is how four come out as three
    // entries.
    if ((c == bar || c == bound || c == invalid) && (legend.empty() || legend.back() != c)) legend.push_back(c);
  }
  EXPECT_EQ(legend, (std::vector<uint32_t>{bar, bound, invalid}));
  // The value column: no whisker or bound runs into it.
  for (double x = g.plotRight + 16; x < g.plotRight + 22; ++x)
    for (int row = 0; row < 2; ++row) EXPECT_EQ(p.at(x, g.barMiddle(row)), 0xFFFFFFu) << x;

  // Compared: the earlier run's bar above each new one, a slower case marked.
  const bench::Baseline before =
      bench::baselineOf(runOf({{text, {1000, 1010, 990, 1005, 995}}, {sprite, {19000, 19100, 18900, 19050, 18950}}}));
  bench::compare(run, before, {.name = "old.json"});
  // The case is both not valid and compared: being invalid does not stop the verdict, and both
  // show in the picture below.
  ASSERT_EQ(run.cases[1].compared->change, "slower");
  const bench::ChartGeometry c = bench::chartGeometry(run);
  ASSERT_TRUE(c.compared);
  EXPECT_EQ(c.axisMax, 20000);
  const std::string compared = bench::toSvg(run);
  // The medians are 17107 now and 19000 before: 17107 / 19000 = 0.9004, written with three
  // decimals.
  EXPECT_NE(compared.find("x0.900"), std::string::npos) << "the ratio";
  ASSERT_TRUE(render(compared, &p));
  EXPECT_EQ(p.at(c.plotLeft + 5, c.oldBarMiddle(0)), colour(bench::ChartColours::before));
  // 18000 lies between the new median of 17107 and the old one of 19000, so only the earlier run's
  // bar can reach this point.
  EXPECT_EQ(p.at(c.x(18000), c.oldBarMiddle(1)), colour(bench::ChartColours::before));
  EXPECT_EQ(p.at(c.plotLeft + 5, c.barMiddle(1)), invalid);
  EXPECT_EQ(p.at(5, c.rowTop(1) + 2), colour(bench::ChartColours::slowerRow)) << "the change marked";
  EXPECT_EQ(p.at(5, c.rowTop(0) + 2), 0xFFFFFFu) << "no change, no mark";
}

// Compared on rates relative to the bound, the chart draws those: bars at the repetitions' median
// share of the bound, the other program's with its own whisker, no bound mark; a case that is not
// valid says why on its row; the legend has what the chart holds and nothing else.
TEST(BenchChart, AComparisonDrawsWhatTheRatioCompares) {
  if (std::system("command -v rsvg-convert >/dev/null") != 0) GTEST_SKIP() << "no rsvg-convert (librsvg2-bin)";
  const std::vector<double> rates{1000, 1010, 990, 1005, 995};
  // `other` is copied before `run` is altered, so it stays valid and has no reason for being
  // invalid.
  bench::Run run = runOf({{"steady", rates}, {"moved", rates}}), other = run;
  run.cases[1].valid = false;
  run.cases[1].invalid = {"the window was moved"};
  for (bench::Run* r : {&run, &other})
    for (bench::CaseResult& c : r->cases) {
      const double scale = r == &run ? 0.9 : 1;
      // The shares run from 0.60 to 0.68 with a median of 0.64, and this run's are 0.9 of that.
      // The rates are equal on both sides, so a chart drawn from them would show bars of equal
      // length.
      for (size_t i = 0; i < c.repetitions.size(); ++i) c.repetitions[i].relative = scale * (0.6 + 0.02 * double(i));
      c.bound.fps = 1250;  // the rates' bound: not drawn on a share of it
      c.fractionOfBound = scale * 0.64;
    }
  // Copied before the comparison is made, so it keeps none and its chart has to fall back to plain
  // rates.
  bench::Run plain = run;
  plain.cases[1].valid = true;
  // Below the rates of about 1000, so the mark falls inside the axis and the legend needs no entry
  // for one beyond it.
  for (bench::CaseResult& c : plain.cases) c.bound.fps = 800;
  bench::compare(run, bench::baselineOf(other), {.name = "old/vorbel-bench", .otherProgram = true});
  const bench::ChartGeometry g = bench::chartGeometry(run);
  ASSERT_TRUE(g.fraction);
  EXPECT_DOUBLE_EQ(g.axisMax, 0.8) << "round ticks just past the greatest share, 0.68";
  const bench::ChartBar now = bench::chartBar(g, run.cases[0], false), then = bench::chartBar(g, run.cases[0], true);
  EXPECT_NEAR(now.value, 0.9 * 0.64, 1e-12);
  EXPECT_NEAR(then.low, 0.6, 1e-12);
  EXPECT_NEAR(then.high, 0.68, 1e-12);
  const std::string svg = bench::toSvg(run);
  for (const char* shown :
       {"other program", "share of the bound", "not valid: the window was moved", "min to max of the repetitions"})
    EXPECT_NE(svg.find(shown), std::string::npos) << shown;
  // The last entry is a colour and not a word: finding it nowhere in the SVG shows that no bound
  // mark was drawn, in the plot or in the legend.
  for (const char* absent : {"earlier run", "frames per second", bench::ChartColours::bound})
    EXPECT_EQ(svg.find(absent), std::string::npos) << absent;
  Picture p;
  ASSERT_TRUE(render(svg, &p));
  EXPECT_EQ(p.at(g.plotLeft + 5, g.oldBarMiddle(0) - 4), colour(bench::ChartColours::before));
  EXPECT_EQ(p.at(g.x(then.value) - 3, g.oldBarMiddle(0) - 4), colour(bench::ChartColours::before));
  // Three pixels either side of the median's position: coloured before it and white after it, so
  // the bar must end there and not at the range's upper end.
  EXPECT_EQ(p.at(g.x(then.value) + 3, g.oldBarMiddle(0) - 4), 0xFFFFFFu) << "the bar ends at its median";
  // Only the lowest byte, blue, is looked at. Below 0x80 it is dark, whereas the background has
  // 0xFF.
  EXPECT_LT(p.at(g.x(then.high), g.oldBarMiddle(0) - 2) & 0xFF, 0x80u) << "the other program's whisker";
  EXPECT_EQ(p.at(g.x(now.value) - 3, g.barMiddle(1) - 4), colour(bench::ChartColours::invalid));

  // Not compared, every case valid: no swatch for what is not there.
  const std::string alone = bench::toSvg(plain);
  for (const char* absent : {"not valid", "other program", "earlier run", "beyond the axis"})
    EXPECT_EQ(alone.find(absent), std::string::npos) << absent;
  EXPECT_NE(alone.find(">bound<"), std::string::npos);
}

TEST_F(BenchRun, ACaseThatCannotBeSetUpSaysSoOnceAndNothingElse) {
  // Out of memory at the set-up of a full-screen case: the surfaces cannot be made, and each step
  // of the test window's set-up that finds it failed raises the assertion report.
  machine.modes = {{320, 240, 32}};
  bench::Options o;
  o.batches = 2;
  o.warmup = 0;
  o.host = "memory";
  // Must be in place before runCase, which makes its surfaces during set-up; the same goes for the
  // second refusal below.
  machine.refuse("IDirectDraw::CreateSurface", 1, E_OUTOFMEMORY);
  const bench::Result watched = bench::runCase({test("text"), {320, 240, 32}, true}, o);
  EXPECT_EQ(watched.failed, "the display could not be set up");
  EXPECT_FALSE(asserts.empty()) << "a watch in place (this test's) still sees the reports";
  bool quiet = false;
  // runCase puts a watch of its own in place for the set-up, so it has to give back the one it
  // found, together with its quiet flag.
  EXPECT_EQ(afx::watchedAssertions(&quiet), &asserts) << "and is in place again";
  EXPECT_TRUE(quiet);

  // As vorbel-bench runs it, with no watch: the set-up's reports stay off standard error, where
  // the caller says once that the case could not be run.
  afx::watchAssertions(nullptr, false);
  machine.refuse("IDirectDraw::CreateSurface", 1, E_OUTOFMEMORY);
  // Capturing starts before the case runs and ends with GetCapturedStderr, so whatever the set-up
  // prints in between ends up in `said`.
  testing::internal::CaptureStderr();
  const bench::Result r = bench::runCase({test("text"), {320, 240, 32}, true}, o);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.failed, "the display could not be set up");
  EXPECT_TRUE(r.batchFps.empty());
  EXPECT_EQ(said, "");
  // A case that fails half way through its set-up still has to restore the display mode and
  // release every object it made.
  EXPECT_FALSE(machine.modeChanged) << "given back after the case";
  EXPECT_EQ(ddraw::liveObjects(), 0);
}

}  // namespace
