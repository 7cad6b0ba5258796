// vorbel-bench: its options and their errors, the statistics on fixed inputs, the formats read
// back, and a short real run on the memory host.

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Options.h"
#include "Report.h"
#include "Runner.h"
#include "Stats.h"
#include "ddraw/Objects.h"

namespace {

bench::Parsed parse(std::vector<std::string> args, bench::Options* o, std::string* message) {
  args.insert(args.begin(), "vorbel-bench");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return bench::parse(int(argv.size()), argv.data(), o, message);
}

TEST(BenchOptions, ParseTheWayTheHelpSays) {
  bench::Options o;
  std::string message;
  ASSERT_EQ(parse({"--test", "sprite", "--mode", "640x480x16", "--mode", "320x240x8", "--fullscreen", "--batches", "7",
                   "--format", "csv", "--host", "memory", "--no-readout"},
                  &o, &message),
            bench::Parsed::Run)
      << message;
  EXPECT_EQ(o.tests, std::vector<int>{3});
  ASSERT_EQ(o.modes.size(), 2u);
  EXPECT_EQ(o.modes[0], (host::Mode{640, 480, 16}));
  EXPECT_TRUE(o.fullscreen && o.noReadout);
  EXPECT_EQ(o.batches, 7);
  EXPECT_EQ(o.warmup, 3);
  EXPECT_EQ(o.format, "csv");
  bench::Options all;
  ASSERT_EQ(parse({}, &all, &message), bench::Parsed::Run);
  EXPECT_EQ(all.tests, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(all.batches, 30);
  EXPECT_EQ(parse({"--help"}, &all, &message), bench::Parsed::Exit);
  EXPECT_NE(message.find("--fullscreen"), std::string::npos);
  EXPECT_EQ(parse({"--version"}, &all, &message), bench::Parsed::Exit);
  EXPECT_NE(message.find("SDL "), std::string::npos);
  EXPECT_NE(message.find("FreeType "), std::string::npos);
  EXPECT_NE(message.find("fontconfig "), std::string::npos);
}

TEST(BenchOptions, BadInputIsOneClearError) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},         {"--test", "paint"}, {"--mode", "640x480"}, {"--mode", "640x480x12"},
      {"--mode", "axbxc"}, {"--batches", "0"},  {"--format", "xml"},   {"--host", "gl"},
      {"--batches"}};
  for (const auto& c : cases) {
    bench::Options o;
    std::string message;
    EXPECT_EQ(parse(c, &o, &message), bench::Parsed::Error) << c[0];
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
  }
}

TEST(BenchStats, PercentilesAndTheBootstrapOnFixedInputs) {
  const std::vector<double> v{5, 1, 4, 2, 3};
  EXPECT_DOUBLE_EQ(bench::median(v), 3);
  EXPECT_DOUBLE_EQ(bench::percentile(v, 0), 1);
  EXPECT_DOUBLE_EQ(bench::percentile(v, 100), 5);
  EXPECT_DOUBLE_EQ(bench::percentile(v, 25), 2);
  EXPECT_DOUBLE_EQ(bench::percentile({1, 2}, 50), 1.5);
  EXPECT_DOUBLE_EQ(bench::percentile({}, 50), 0);
  EXPECT_NEAR(bench::coefficientOfVariation({10, 10, 10}), 0, 1e-12);
  EXPECT_NEAR(bench::coefficientOfVariation({9, 11}), std::sqrt(2.0) / 10, 1e-12);
  const std::vector<double> before{100, 101, 99, 100, 102, 98}, same{100, 99, 101, 100, 98, 102},
      faster{120, 121, 119, 122, 118, 120};
  const bench::Interval a = bench::ratioInterval(faster, before, 42), b = bench::ratioInterval(faster, before, 42);
  EXPECT_EQ(a.low, b.low) << "reproducible with the same seed";
  EXPECT_EQ(a.high, b.high);
  EXPECT_NEAR(a.ratio, 1.2, 0.01);
  EXPECT_GT(a.low, 1.0);
  const bench::Interval n = bench::ratioInterval(same, before, 42);
  EXPECT_LE(n.low, 1.0);
  EXPECT_GE(n.high, 1.0) << "no change inside the noise";
}

class BenchRun : public PlatformTest {};

TEST_F(BenchRun, AShortRunOnTheMemoryHostGivesFiguresThatReadBack) {
  machine.modes = {{320, 240, 8}, {320, 240, 32}};
  bench::Options o;
  o.batches = 3;
  o.warmup = 1;
  o.host = "memory";
  const bench::Bandwidth bw = bench::probeBandwidth(320, 240);
  EXPECT_GT(bw.fillBytesPerSecond, 0);
  std::vector<bench::Result> results;
  for (int test = 1; test <= 4; ++test) results.push_back(bench::runCase({test, {320, 240, 32}, false}, o, bw));
  results.push_back(bench::runCase({3, {320, 240, 8}, true}, o, bw));
  for (const auto& r : results) {
    SCOPED_TRACE(r.what.name());
    EXPECT_EQ(r.batchFps.size(), 3u);
    EXPECT_EQ(r.frameMs.size(), 300u) << "a time for every frame";
    EXPECT_TRUE(r.invalid.empty());
    EXPECT_EQ(r.width, 320);
    EXPECT_GT(r.boundFps, 0);
  }
  EXPECT_EQ(results.back().bitsPerPixel, 8);
  EXPECT_TRUE(results.back().modeChanged);
  EXPECT_FALSE(machine.modeChanged) << "given back after the case";
  EXPECT_EQ(ddraw::liveObjects(), 0);

  nlohmann::json run = bench::toJson(bench::context(o, bw), results);
  const nlohmann::json back = nlohmann::json::parse(run.dump());
  EXPECT_EQ(back["cases"].size(), 5u);
  EXPECT_EQ(back["cases"][0]["name"], "text 320x240x32 window");
  EXPECT_EQ(back["cases"][0]["batches"].size(), 3u);
  EXPECT_TRUE(back["context"].contains("cpu"));
  bench::compare(run, back, 1);
  EXPECT_EQ(run["cases"][0]["compared"]["change"], "no change") << "a run compared with itself";

  std::istringstream csv(bench::toCsv(run));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(csv, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u);
  const auto columns = [](const std::string& l) { return std::count(l.begin(), l.end(), ','); };
  for (const auto& l : lines) EXPECT_EQ(columns(l), columns(lines[0])) << l;
  EXPECT_NE(bench::toSvg(run).find("<svg"), std::string::npos);
  EXPECT_NE(bench::toTable(run).find("sprite 320x240x8 full screen"), std::string::npos);
}

}  // namespace
