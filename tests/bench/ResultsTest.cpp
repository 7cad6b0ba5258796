// Stored runs: a run comes back from the store's records as it was, and runs set against each other
// side by side and over time call a change where there is one and only there.

#include <gtest/gtest.h>

#include <random>

#include "History.h"
#include "Json.h"
#include "Stored.h"
#include "Tests.h"

namespace {

using bench::CaseResult;

using bench::LoadAverage;
using bench::RepetitionFigures;
using bench::Series;
using bench::SideBySide;

// A case of `reps` repetitions around `fps`, with relative rates against a bound of 5000 fps when `bound`.
CaseResult caseOf(const char* test, const char* mode, double fps, std::mt19937& rng, int reps = 5, bool bound = true) {
  CaseResult c;
  c.what.test = bench::findTest(test);
  bench::parseMode(mode, &c.what.mode);
  c.what.fullscreen = true;
  // Rates scatter by a standard deviation of one percent. The generator is passed by reference, so
  // successive cases draw different noise, yet a fixed seed repeats the whole sequence.
  std::normal_distribution<double> noise(1.0, 0.01);
  for (int r = 0; r < reps; ++r) {
    RepetitionFigures f;
    for (int b = 0; b < 4; ++b) {
      f.batches.push_back(fps * noise(rng));
      f.preempted.push_back(b);
      // Without a bound, batchBounds stays empty and relative unset, which gives the tests a
      // second form of repetition to store.
      if (bound) f.batchBounds.push_back(5000 * noise(rng));
    }
    f.median = (f.batches[1] + f.batches[2]) / 2;
    if (bound) f.relative = f.median / 5000;
    c.repetitions.push_back(f);
  }
  // The case's median is exactly the rate asked for, while the repetitions under it carry the
  // noise.
  c.fps.median = fps;
  // A reason and a cleared flag give the round trip something to preserve here; the comparisons
  // below still call changes on cases marked this way.
  c.invalid = {"a reason"};
  c.valid = false;
  return c;
}

bench::Run runOf(std::vector<CaseResult> cases, int day) {
  bench::Run run;
  run.version = "1.0";
  run.uid = "uid-" + std::to_string(day);
  // The quotes inside the label have to survive being written as JSON.
  run.label = "lab \"7\"";
  // Days below 10 get a leading zero, so day 3 becomes 03 and the dates keep a fixed width.
  run.context.date = "2024-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T10:00:00Z";
  run.context.commandLine = "vorbel-bench --label x";
  // One load average is present and one absent, so both states of the optional go through the
  // records.
  run.context.loadAverage = {LoadAverage{1, 2, 3}, std::nullopt};
  run.context.bandwidth = {{307200, 12.5, 8.25}};
  run.system = bench::machineSystem();
  run.cases = std::move(cases);
  return run;
}

TEST(StoredRuns, ARunComesBackFromItsRecordsAsItWas) {
  std::mt19937 rng(1);
  bench::Run run =
      runOf({caseOf("sprite", "640x480x32", 1000, rng), caseOf("text", "320x240x16", 55.5, rng, 3, false)}, 3);
  const store::Run record = bench::toRecord(run);
  EXPECT_EQ(record.cases.size(), 2u);
  EXPECT_EQ(record.cases[0].repetitions[4].batches.size(), 4u);
  bench::Run back;
  std::string error;
  ASSERT_TRUE(bench::fromRecord(record, &back, &error)) << error;
  // Comparing the JSON text covers whatever toJson writes, without listing fields here.
  EXPECT_EQ(bench::toJson(back).dump(), bench::toJson(run).dump());
  // Records changed by another program are refused, not read as a run.
  store::Run broken = record;
  // This is still well-formed JSON, but the name is a number where text belongs; the error has to
  // say which case was damaged.
  broken.cases[1].details = R"({"name": 5})";
  EXPECT_FALSE(bench::fromRecord(broken, &back, &error));
  EXPECT_NE(error.find("text 320x240x16 full screen"), std::string::npos) << error;
  // Starts again from the intact record, so the next refusal can come only from the missing bound.
  broken = record;
  // One batch loses its bound while the other three of its repetition keep theirs. Having none at
  // all is fine, as the text case above shows; having some is refused.
  broken.cases[0].repetitions[2].batches[1].boundFps.reset();
  EXPECT_FALSE(bench::fromRecord(broken, &back, &error));
}

TEST(StoredRuns, ARunWithoutAUidGetsOneFromWhatItHolds) {
  std::mt19937 rng(2);
  bench::Run a = runOf({caseOf("sprite", "640x480x32", 1000, rng)}, 1), b = a;
  // A single batch rate out of twenty differs, and the uid copied from a is the same in both, so
  // the content uid has to depend on the measurements themselves.
  b.cases[0].repetitions[0].batches[0] += 1;
  EXPECT_EQ(bench::contentUid(a), bench::contentUid(a));
  EXPECT_NE(bench::contentUid(a), bench::contentUid(b));
  EXPECT_NE(bench::newUid(), bench::newUid());
  EXPECT_EQ(bench::newUid().size(), 32u);
}

TEST(StoredRuns, SideBySideEveryRunAgainstTheFirstAndMissingCasesSaid) {
  std::mt19937 rng(3);
  const std::vector<bench::Run> runs = {
      runOf({caseOf("sprite", "640x480x32", 1000, rng), caseOf("text", "640x480x32", 100, rng)}, 1),
      runOf({caseOf("sprite", "640x480x32", 1002, rng)}, 2),
      runOf({caseOf("sprite", "640x480x32", 800, rng), caseOf("pixels", "640x480x32", 50, rng)}, 3),
  };
  const SideBySide t = bench::sideBySide(runs, 1, 5);
  // Cases stand in the order they are first met: those of the first run, then the one that only
  // the third run adds.
  ASSERT_EQ(t.cases, (std::vector<std::string>{"sprite 640x480x32 full screen", "text 640x480x32 full screen",
                                               "pixels 640x480x32 full screen"}));
  // Cells are indexed by case, then by run. The first run is the baseline and so carries no change
  // of its own.
  EXPECT_FALSE(t.cells[0][0].change);
  EXPECT_EQ(t.cells[0][1].change->change, "no change");
  EXPECT_EQ(t.cells[0][2].change->change, "slower");
  // 800 against 1000 gives 0.8; the tolerance leaves room for the one percent noise.
  EXPECT_NEAR(t.cells[0][2].change->ratio->ratio, 0.8, 0.02);
  EXPECT_FALSE(t.cells[1][1].figures);  // missing
  // The third run has figures for this case but the first has none, so there is nothing to form a
  // ratio with.
  EXPECT_EQ(t.cells[2][2].change->change, "not in the baseline");
  const std::string text = bench::sideBySideText(runs, {7, 8, 9}, t);
  EXPECT_NE(text.find("missing"), std::string::npos);
  EXPECT_NE(text.find("slower"), std::string::npos);
}

TEST(StoredRuns, AHistoryCallsItsStepAndNothingElse) {
  // Twenty runs of one binary, with the sprite case 15 % slower from the eleventh on.
  std::mt19937 rng(4);
  std::vector<bench::Run> runs;
  for (int day = 1; day <= 20; ++day)
    runs.push_back(runOf(
        {caseOf("sprite", "640x480x32", day <= 10 ? 1000 : 850, rng), caseOf("text", "640x480x32", 100, rng)}, day));
  const std::vector<Series> all = bench::history(runs, "", "", 1, 5);
  ASSERT_EQ(all.size(), 2u);
  for (const Series& s : all) {
    // Index 10 is day 11, the first run at 850. Later runs stay at that rate and must not be
    // called again, and the steady text series must have no change at any point.
    ASSERT_EQ(s.points.size(), 20u);
    for (size_t n = 0; n < s.points.size(); ++n)
      EXPECT_EQ(s.points[n].changed(), s.name.rfind("sprite", 0) == 0 && n == 10) << s.name << " run " << n;
  }
  EXPECT_EQ(all[0].points[10].change->change, "slower");
  // Naming a test narrows the result to its one series, and a mode that none of the runs used
  // gives an empty result.
  EXPECT_EQ(bench::history(runs, "text", "", 1, 5).size(), 1u);
  EXPECT_TRUE(bench::history(runs, "", "320x240x32", 1, 5).empty());
}

}  // namespace
