// vorbel-bench: its options, the statistics and the comparison on fixed inputs, the bound of a
// real run on the memory host, the formats read back, and the chart looked at as pixels.

#include <png.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Chart.h"
#include "Options.h"
#include "Report.h"
#include "Runner.h"
#include "Stats.h"
#include "ddraw/Objects.h"

namespace {

using nlohmann::json;

bench::Parsed parse(std::vector<std::string> args, bench::Options* o, std::string* message) {
  args.insert(args.begin(), "vorbel-bench");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return bench::parse(int(argv.size()), argv.data(), o, message);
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
  EXPECT_EQ(o.tests, std::vector<int>{3});
  ASSERT_EQ(o.modes.size(), 2u);
  EXPECT_EQ(o.modes[0], (host::Mode{640, 480, 16}));
  EXPECT_TRUE(o.fullscreen && o.noReadout && o.quiet);
  EXPECT_EQ(o.batches, 7);
  EXPECT_EQ(o.repetitions, 9);
  EXPECT_DOUBLE_EQ(o.threshold, 2.5);
  EXPECT_EQ(o.seed, UINT64_MAX);
  EXPECT_EQ(o.format, "gbench");
  bench::Options all;
  ASSERT_EQ(parse({}, &all, &message), bench::Parsed::Run);
  EXPECT_EQ(all.tests, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(all.repetitions, 5) << "enough for the rank test of --compare";
  EXPECT_EQ(parse({"--help"}, &all, &message), bench::Parsed::Exit);
  for (const char* shown : {"FILE", "DIR", "WxHxBPP", "(default 10)", "(default 5)"})
    EXPECT_NE(message.find(shown), std::string::npos) << shown;
  EXPECT_EQ(message.find("TEXT"), std::string::npos) << message;
  EXPECT_EQ(parse({"--version"}, &all, &message), bench::Parsed::Exit);
  EXPECT_EQ(message.find("0.0.0"), std::string::npos) << message;
  EXPECT_NE(message.find("FreeType 2."), std::string::npos) << message;

  // What a repetition is handed reads back as the same run.
  bench::Options child;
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
  const std::vector<double> v{5, 1, 4, 2, 3};
  EXPECT_DOUBLE_EQ(bench::median(v), 3);
  EXPECT_DOUBLE_EQ(bench::percentile(v, 25), 2);
  EXPECT_DOUBLE_EQ(bench::percentile({1, 2}, 50), 1.5);
  EXPECT_DOUBLE_EQ(bench::percentile({}, 50), 0);
  EXPECT_NEAR(bench::coefficientOfVariation({9, 11}), std::sqrt(2.0) / 10, 1e-12);
  const std::vector<double> before{100, 101, 99, 100, 102}, faster{120, 121, 119, 122, 118};
  const bench::Interval a = bench::ratioInterval(faster, before, 42), b = bench::ratioInterval(faster, before, 42);
  EXPECT_EQ(a.low, b.low) << "reproducible with the same seed";
  EXPECT_NEAR(a.ratio, 1.2, 0.01);
  EXPECT_GT(a.low, 1.0);
  // Five against five, wholly apart: 2 of the 252 orderings are as extreme.
  EXPECT_NEAR(bench::rankTestP(faster, before), 2.0 / 252, 1e-12);
  EXPECT_NEAR(bench::rankTestP(before, faster), 2.0 / 252, 1e-12);
  EXPECT_DOUBLE_EQ(bench::rankTestP(before, before), 1.0);
  EXPECT_NEAR(bench::rankTestP({1, 2, 3}, {4, 5, 6}), 0.1, 1e-12) << "three against three can never be sure";
  // Interleaved samples: 1 3 5 7 9 against 2 4 6 8 10 (U = 10 of 25).
  EXPECT_GT(bench::rankTestP({1, 3, 5, 7, 9}, {2, 4, 6, 8, 10}), 0.5);
  std::vector<double> many, more;
  for (int i = 0; i < 60; ++i) many.push_back(i), more.push_back(i + 30);
  EXPECT_LT(bench::rankTestP(many, more), 1e-4) << "the normal approximation above 50";
}

// A run of one case per entry with these repetition medians (each repetition's batches all equal
// to its median).
json runOf(const std::vector<std::pair<std::string, std::vector<double>>>& cases) {
  json run = {{"schema", bench::kSchema}, {"cases", json::array()}};
  for (const auto& [name, medians] : cases) {
    json reps = json::array();
    for (double m : medians) reps.push_back({{"median", m}, {"batches", {m, m}}});
    run["cases"].push_back({{"name", name},
                            {"valid", true},
                            {"repetitions", reps},
                            {"fps", {{"median", bench::median(medians)}, {"min", 1}, {"max", 2}}}});
  }
  return run;
}

TEST(BenchCompare, ChangesOnlyBeyondTheNoiseAndTheThreshold) {
  const std::vector<double> base{1000, 1010, 990, 1005, 995};
  json before = runOf({{"same", base},
                       {"slower", base},
                       {"small", base},
                       {"noisy", base},
                       {"overlapping", base},
                       {"few", {1000, 1010, 990}},
                       {"gone", base}});
  json now = runOf({{"same", {1002, 998, 1008, 993, 1001}},
                    {"slower", {900, 909, 891, 905, 896}},
                    {"small", {980, 990, 970, 985, 975}},
                    {"noisy", {800, 1200, 1000, 900, 1100}},
                    {"overlapping", {930, 940, 935, 1000, 925}},
                    {"few", {900, 910, 890}},
                    {"new", base}});
  bench::compare(now, before, "old.json", 1, 5);
  std::map<std::string, std::string> verdict;
  for (const auto& c : now["cases"]) verdict[c["name"]] = c["compared"]["change"];
  EXPECT_EQ(verdict["same"], "no change");
  EXPECT_EQ(verdict["slower"], "slower");
  EXPECT_EQ(verdict["small"], "no change") << "2 % is below the threshold of 5 %";
  EXPECT_EQ(verdict["noisy"].rfind("unsure", 0), 0u) << verdict["noisy"];
  EXPECT_EQ(verdict["overlapping"].rfind("unsure: p", 0), 0u)
      << "6 % slower but one repetition overlaps: not shown, and not no change either: " << verdict["overlapping"];
  EXPECT_EQ(verdict["few"], "too few repetitions");
  EXPECT_EQ(verdict["new"], "only in this run");
  EXPECT_EQ(now["compared"]["only_before"], json::array({"gone"}));
  EXPECT_EQ(now["compared"]["only_now"], json::array({"new"}));
  bench::compare(now, before, "old.json", 1, 1);
  for (const auto& c : now["cases"]) {
    if (c["name"] == "small") {
      EXPECT_EQ(c["compared"]["change"], "slower") << "2 % is above a threshold of 1 %";
    }
  }
}

// Where both runs have each repetition's rate relative to the machine's speed of its moment, that
// is what is tested: a machine 20 % slower throughout is no change, a drawing 10 % slower on the same
// machine is. A run without it (an older file) is compared by its rates.
TEST(BenchCompare, TestsRatesRelativeToTheMachinesSpeedWhereBothRunsHaveThem) {
  const std::vector<double> base{1000, 1010, 990, 1005, 995}, relative{0.80, 0.81, 0.79, 0.805, 0.795};
  json before = runOf({{"machine slower", base}, {"drawing slower", base}, {"old file", base}});
  json now = runOf({{"machine slower", {800, 808, 792, 804, 796}},
                    {"drawing slower", {1000, 1010, 990, 1005, 995}},
                    {"old file", {900, 909, 891, 905, 896}}});
  for (json* run : {&before, &now})
    for (auto& c : (*run)["cases"]) {
      if (run == &before && c["name"] == "old file") continue;
      const double scale = run == &now && c["name"] == "drawing slower" ? 0.9 : 1;
      for (size_t i = 0; i < relative.size(); ++i) c["repetitions"][i]["relative"] = relative[i] * scale;
    }
  bench::compare(now, before, "old.json", 1, 5);
  std::map<std::string, json> compared;
  for (const auto& c : now["cases"]) compared[c["name"]] = c["compared"];
  EXPECT_EQ(compared["machine slower"]["change"], "no change");
  EXPECT_NEAR(compared["machine slower"]["rate_ratio"].get<double>(), 0.8, 1e-9) << "the rates' own ratio is kept";
  EXPECT_EQ(compared["drawing slower"]["change"], "slower");
  EXPECT_NEAR(compared["drawing slower"]["ratio"].get<double>(), 0.9, 1e-9);
  EXPECT_EQ(compared["drawing slower"]["measure"], "relative to the machine's speed");
  EXPECT_EQ(compared["old file"]["change"], "slower");
  EXPECT_EQ(compared["old file"]["measure"], "rate");
}

// Processes that fall into a fast and a slow group, in other proportions on each side: the ratio of
// the medians would jump between the groups (here 0.77), the ratio over every pair stays at the 10 %
// by which each group slowed.
TEST(BenchStats, TheRatioHoldsWhenProcessesFallIntoTwoGroups) {
  std::vector<double> before, now;
  for (int i = 0; i < 10; ++i) {
    const double jitter = 1 + 0.002 * i;
    before.push_back((i < 6 ? 0.65 : 0.45) * jitter);
    now.push_back((i < 4 ? 0.65 : 0.45) * 0.9 * jitter);
  }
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
    wide.push_back(std::vector<double>{1000, 1100, 900, 1050, 950}[i % 5] + i);
    wideToo.push_back(wide.back() + 1);
  }
  json before = runOf({{"slower", base}, {"spread", wide}});
  json now = runOf({{"slower", {900, 909, 891, 905, 896}}, {"spread", wideToo}});
  bench::compare(now, before, "old.json", 1, 5, 1);
  EXPECT_EQ(now["cases"][0]["compared"]["change"], "slower");
  EXPECT_EQ(now["cases"][1]["compared"]["change"], "no change") << now["cases"][1]["compared"].dump();
  bench::compare(now, before, "old.json", 1, 5, 3);
  EXPECT_EQ(now["cases"][0]["compared"]["change"].get<std::string>().rfind("unsure: p", 0), 0u);
  EXPECT_EQ(now["compared"]["looks"], 3);
  EXPECT_EQ(bench::undecidedCases(now), std::vector<std::string>{"slower"});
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
  for (int test = 1; test <= 4; ++test) {
    results.push_back(bench::runCase({test, {320, 240, 32}, false}, o, [&] { ++batches; }));
    for (int bpp : {8, 16, 24, 32}) results.push_back(bench::runCase({test, {320, 240, bpp}, true}, o));
  }
  EXPECT_EQ(batches, 4 * 4) << "every batch reported, warm-up ones too";
  for (const auto& r : results) {
    SCOPED_TRACE(r.what.name());
    EXPECT_EQ(r.batchFps.size(), 3u);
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
  EXPECT_EQ(results[0].bound.copyBytes, pixels * 4);
  EXPECT_EQ(results[1].bound.convertBytes, pixels * 4);
  EXPECT_EQ(results[1].bound.fillBytes, pixels);
  EXPECT_EQ(results[4].bound.convertBytes + results[4].bound.copyBytes, 0);
  EXPECT_EQ(results[19].bound.fillBytes, 2 * pixels * 4);
  // The bound of a case depends on its own size only, whatever else was run.
  const double alone = bench::boundOf({1, {320, 240, 32}, true}).fps;
  bench::bandwidthFor(1024 * 768 * 4);
  EXPECT_EQ(bench::boundOf({1, {320, 240, 32}, true}).fps, alone);
  EXPECT_FALSE(machine.modeChanged) << "given back after the cases";
  EXPECT_EQ(ddraw::liveObjects(), 0);

  const json ctx = bench::context(o);
  json run = bench::mergeRepetitions({bench::repetitionJson(ctx, results), bench::repetitionJson(ctx, results)}, o);
  EXPECT_EQ(run["schema"], bench::kSchema);
  EXPECT_FALSE(run["version"].get<std::string>().empty());
  for (const char* key : {"load_average", "cpu_frequency", "affinity", "bandwidth", "seed"})
    EXPECT_TRUE(run["context"].contains(key)) << key;
  for (const auto& c : run["cases"]) {
    EXPECT_LE(c["fraction_of_bound"].get<double>(), 1.0) << c["name"];
    for (const auto& r : c["repetitions"]) EXPECT_GT(r.value("relative", 0.0), 0) << c["name"];
  }
  json back;
  std::string error;
  ASSERT_TRUE(bench::checkResults(run.dump(), &back, &error)) << error;
  ASSERT_EQ(back["cases"].size(), results.size());
  EXPECT_EQ(back["cases"][0]["name"], "text 320x240x32 window");
  EXPECT_EQ(back["cases"][0]["repetitions"].size(), 2u);
  bench::compare(run, back, "back.json", 1, 5);
  EXPECT_EQ(run["cases"][0]["compared"]["change"], "too few repetitions") << "two repetitions prove nothing";

  std::istringstream csv(bench::toCsv(run));
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), results.size() + 1);
  const auto columns = [](const std::string& l) { return std::count(l.begin(), l.end(), ','); };
  for (const auto& l : lines) EXPECT_EQ(columns(l), columns(lines[0])) << l;
  EXPECT_NE(bench::toTable(run).find("sprite 320x240x8 full screen"), std::string::npos);
  const json gbench = json::parse(bench::toGbench(run));
  EXPECT_EQ(gbench["benchmarks"][0]["name"], "text/320x240x32/window");
  EXPECT_EQ(gbench["benchmarks"].size(), results.size() * (6 + 4)) << "a repetition per batch, four aggregates";
}

// The chart rendered by rsvg-convert, looked at pixel by pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(double x, double y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

bool render(const std::string& svg, Picture* p) {
  const std::string base = ::testing::TempDir() + "vorbel-chart-" + std::to_string(getpid());
  FILE* f = std::fopen((base + ".svg").c_str(), "w");
  if (!f) return false;
  std::fputs(svg.c_str(), f);
  std::fclose(f);
  const std::string command = "rsvg-convert -b white -o '" + base + ".png' '" + base + ".svg'";
  if (std::system(command.c_str()) != 0) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, (base + ".png").c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  p->width = int(image.width);
  p->height = int(image.height);
  p->rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, p->rgb.data(), 0, nullptr);
  std::remove((base + ".svg").c_str());
  std::remove((base + ".png").c_str());
  return ok;
}

uint32_t colour(const char* hex) { return uint32_t(std::strtoul(hex + 1, nullptr, 16)); }

TEST(BenchChart, TheAxisFitsTheDataAndAComparisonShowsBothRuns) {
  if (std::system("command -v rsvg-convert >/dev/null") != 0) GTEST_SKIP() << "no rsvg-convert (librsvg2-bin)";
  json run = runOf({{"text 320x240x32 window", {1000, 1010, 990, 1005, 995}},
                    {"sprite 640x480x32 full screen", {17107, 17000, 17200, 17100, 17150}}});
  run["cases"][0]["fps"] = {{"median", 1000}, {"min", 900}, {"max", 1100}};
  run["cases"][1]["fps"] = {{"median", 17107}, {"min", 16000}, {"max", 17300}};
  for (auto& c : run["cases"]) c["fraction_of_bound"] = 0.5;
  run["cases"][0]["bound_fps"] = 2000;
  run["cases"][1]["bound_fps"] = 80000;  // far beyond the data: marked at the edge, the axis unmoved
  run["cases"][1]["valid"] = false;
  const std::string svg = bench::toSvg(run);
  EXPECT_NE(svg.find("viewBox=\"0 0 "), std::string::npos);
  const bench::ChartGeometry g = bench::chartGeometry(run);
  EXPECT_EQ(g.axisMax, 20000) << "round ticks up to just past the fastest batch";
  EXPECT_EQ(g.tickStep, 5000);
  Picture p;
  ASSERT_TRUE(render(svg, &p));
  ASSERT_EQ(p.width, int(g.width));
  const uint32_t bar = colour(bench::ChartColours::bar), invalid = colour(bench::ChartColours::invalid),
                 bound = colour(bench::ChartColours::bound);
  EXPECT_EQ(p.at(g.plotLeft + 5, g.barMiddle(0) - 5), bar);
  EXPECT_EQ(p.at(g.x(17107) - 10, g.barMiddle(1) - 5), invalid) << "the largest bar fills most of the axis";
  EXPECT_GT(g.x(17107), g.plotLeft + 0.8 * (g.plotRight - g.plotLeft));
  EXPECT_EQ(p.at(g.x(17107) + 20, g.barMiddle(1) - 6), 0xFFFFFFu) << "nothing past the bar";
  EXPECT_EQ(p.at(g.x(2000), g.barMiddle(0) - 9), bound) << "the bound's mark";
  EXPECT_EQ(p.at(g.plotRight + 7, g.barMiddle(1)), bound) << "a bound beyond the axis, marked at its edge";
  // The legend's swatches, left to right: median, min to max, bound, not valid.
  std::vector<uint32_t> legend;
  for (double x = 0; x < g.width; ++x) {
    const uint32_t c = p.at(x, g.legendY);
    if ((c == bar || c == bound || c == invalid) && (legend.empty() || legend.back() != c)) legend.push_back(c);
  }
  EXPECT_EQ(legend, (std::vector<uint32_t>{bar, bound, invalid}));
  // The value column: no whisker or bound runs into it.
  for (double x = g.plotRight + 16; x < g.plotRight + 22; ++x)
    for (int row = 0; row < 2; ++row) EXPECT_EQ(p.at(x, g.barMiddle(row)), 0xFFFFFFu) << x;

  // Compared: the earlier run's bar above each new one, a slower case marked.
  json before = runOf({{"text 320x240x32 window", {1000, 1010, 990, 1005, 995}},
                       {"sprite 640x480x32 full screen", {19000, 19100, 18900, 19050, 18950}}});
  bench::compare(run, before, "old.json", 1, 5);
  ASSERT_EQ(run["cases"][1]["compared"]["change"], "slower");
  const bench::ChartGeometry c = bench::chartGeometry(run);
  ASSERT_TRUE(c.compared);
  EXPECT_EQ(c.axisMax, 20000);
  const std::string compared = bench::toSvg(run);
  EXPECT_NE(compared.find("x0.900"), std::string::npos) << "the ratio";
  ASSERT_TRUE(render(compared, &p));
  EXPECT_EQ(p.at(c.plotLeft + 5, c.oldBarMiddle(0)), colour(bench::ChartColours::before));
  EXPECT_EQ(p.at(c.x(18000), c.oldBarMiddle(1)), colour(bench::ChartColours::before));
  EXPECT_EQ(p.at(c.plotLeft + 5, c.barMiddle(1)), invalid);
  EXPECT_EQ(p.at(5, c.rowTop(1) + 2), colour(bench::ChartColours::slowerRow)) << "the change marked";
  EXPECT_EQ(p.at(5, c.rowTop(0) + 2), 0xFFFFFFu) << "no change, no mark";
}

TEST_F(BenchRun, ACaseThatCannotBeSetUpSaysSoOnceAndNothingElse) {
  // Out of memory at the set-up of a full-screen case: the surfaces cannot be made, and each step
  // of the test window's set-up that finds it failed raises the assertion report.
  machine.modes = {{320, 240, 32}};
  bench::Options o;
  o.batches = 2;
  o.warmup = 0;
  o.host = "memory";
  machine.refuse("IDirectDraw::CreateSurface", 1, E_OUTOFMEMORY);
  const bench::Result watched = bench::runCase({1, {320, 240, 32}, true}, o);
  EXPECT_EQ(watched.failed, "the display could not be set up");
  EXPECT_FALSE(asserts.empty()) << "a watch in place (this test's) still sees the reports";
  bool quiet = false;
  EXPECT_EQ(afx::watchedAssertions(&quiet), &asserts) << "and is in place again";
  EXPECT_TRUE(quiet);

  // As vorbel-bench runs it, with no watch: the set-up's reports stay off standard error, where
  // the caller says once that the case could not be run.
  afx::watchAssertions(nullptr, false);
  machine.refuse("IDirectDraw::CreateSurface", 1, E_OUTOFMEMORY);
  testing::internal::CaptureStderr();
  const bench::Result r = bench::runCase({1, {320, 240, 32}, true}, o);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.failed, "the display could not be set up");
  EXPECT_TRUE(r.batchFps.empty());
  EXPECT_EQ(said, "");
  EXPECT_FALSE(machine.modeChanged) << "given back after the case";
  EXPECT_EQ(ddraw::liveObjects(), 0);
}

}  // namespace
