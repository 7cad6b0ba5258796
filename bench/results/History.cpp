/*
 * Sets stored runs against each other and words the outcome. sideBySide and history first lay out
 * every cell on the calling thread and gather a task per cell, then fill the cells in parallel
 * through cellOf. They differ in what a case is held against: the first run in sideBySide, the
 * case's previous point in history. Their results point into the runs they were given, so those
 * runs must stay alive and unmoved while the cells are in use; the two text functions then need
 * the same runs, with ids in the same order.
 */
#include "History.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "Options.h"
#include "Report.h"
#include "Stats.h"

namespace bench {

namespace {

// `f` must take exactly one double. A result over 63 characters is cut, not written past the
// buffer.
std::string format(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

std::vector<double> medians(const CaseResult& c) {
  std::vector<double> v;
  for (const RepetitionFigures& r : c.repetitions) v.push_back(r.median);
  return v;
}

// The case's cell, compared with `before` when there is one.
Cell cellOf(const CaseResult& c, const CaseResult* before, uint64_t seed, double threshold) {
  Cell cell;
  cell.figures = &c;
  const std::vector<double> m = medians(c);
  if (!m.empty()) {
    // Set against the single value 1.0, a ratio is the rate itself, so the interval comes out in
    // frames per second. A case without repetitions keeps 0 and 0.
    const Interval i = ratioInterval(m, {1.0}, seed);
    cell.low = i.low;
    cell.high = i.high;
  }
  if (before) {
    // compare takes a whole run and a baseline, so the two cases are wrapped as one of each. The
    // verdict lands in the copy, and the caller's run is left as it was.
    Run now;
    now.cases = {c};
    compare(now, Baseline{{{before->name(), before->valid, before->repetitions}}, ""}, "", seed, threshold);
    cell.change = now.cases.front().compared;
  }
  return cell;
}

std::string runName(const Run& run, int64_t id) {
  return "run " + std::to_string(id) + " (" + run.context.date.substr(0, 10) + ", " + run.label + ")";
}

// A cell in words: its median rate, and its ratio with interval and verdict where compared.
std::string cellText(const Cell& c) {
  if (!c.figures) return "missing";
  std::string text = format("%.1f fps", c.figures->fps.median);
  // A verdict can come without a ratio, as the "not in the baseline" of sideBySide does, so each
  // is written on its own condition.
  if (c.change && c.change->ratio) {
    const auto& r = *c.change->ratio;
    text += format(" x%.3f", r.ratio) + format(" [%.3f", r.low) + format(", %.3f]", r.high);
  }
  if (c.change) text += " " + c.change->change;
  return text;
}

// Runs `work(i)` for every i below `n`, on as many threads as the machine has: every comparison is
// a bootstrap of its own, and a report compares hundreds of pairs.
void forEach(size_t n, const std::function<void(size_t)>& work) {
  // hardware_concurrency may return 0 when the number is not known; that counts as one thread.
  // There are no more threads than pieces of work, and none for n = 0.
  const size_t threads = std::min<size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
  if (threads <= 1) {
    for (size_t i = 0; i < n; ++i) work(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      // The atomic increment hands each index to one thread. Calls overlap, so `work` may write
      // only what belongs to its own index.
      for (size_t i; (i = next++) < n;) work(i);
    });
  for (std::thread& t : pool) t.join();
}

}  // namespace

// Needs at least one run, since the first is read as the baseline.
SideBySide sideBySide(const std::vector<Run>& runs, uint64_t seed, double threshold) {
  SideBySide t;
  // Case name to row. A name already present is not added again: runs with the cases A, B and then
  // B, C give the rows A, B, C.
  std::map<std::string, size_t> row;
  for (const Run& r : runs)
    for (const CaseResult& c : r.cases)
      if (row.emplace(c.name(), t.cases.size()).second) t.cases.push_back(c.name());
  // All cells exist before the threads start, which then assign in place without moving anything.
  // A cell that gets no task keeps its null figures and reads as missing.
  t.cells.assign(t.cases.size(), std::vector<Cell>(runs.size()));
  std::vector<const CaseResult*> baseline(t.cases.size(), nullptr);
  for (const CaseResult& c : runs.front().cases) baseline[row[c.name()]] = &c;
  struct Task {
    const CaseResult* c;
    size_t i, k;
  };
  std::vector<Task> tasks;
  for (size_t k = 0; k < runs.size(); ++k)
    for (const CaseResult& c : runs[k].cases) tasks.push_back({&c, row[c.name()], k});
  forEach(tasks.size(), [&](size_t n) {
    const auto [c, i, k] = tasks[n];
    t.cells[i][k] = cellOf(*c, k == 0 ? nullptr : baseline[i], seed, threshold);
    // Without this the cell would have no comparison at all, and look like one of the first run.
    if (k > 0 && !baseline[i]) {
      t.cells[i][k].change = CaseComparison{};
      t.cells[i][k].change->change = "not in the baseline";
    }
  });
  return t;
}

std::vector<Series> history(const std::vector<Run>& runs, const std::string& test, const std::string& mode,
                            uint64_t seed, double threshold) {
  std::vector<Series> out;
  std::map<std::string, size_t> index;
  for (size_t k = 0; k < runs.size(); ++k)
    for (const CaseResult& c : runs[k].cases) {
      // kAllTests lets every test through, as an empty `test` does.
      if (!test.empty() && test != kAllTests && test != c.what.test->name) continue;
      if (!mode.empty() && mode != modeText(c.what.mode)) continue;
      auto [at, added] = index.emplace(c.name(), out.size());
      if (added) out.push_back({c.name(), &c, {}, {}});
      // Taken after the push_back above, which may move the series already in `out`.
      Series& s = out[at->second];
      s.runs.push_back(k);
      // The figures are set now because the tasks below read them from the preceding point.
      s.points.push_back(Cell{&c, {}, 0, 0});
    }
  // Each point against the one before it.
  struct Task {
    // Pointers into `points` hold from here on, as no series grows any more.
    Cell* cell;
    const CaseResult *now, *before;
  };
  std::vector<Task> tasks;
  for (Series& s : out)
    for (size_t p = 0; p < s.points.size(); ++p)
      tasks.push_back({&s.points[p], s.points[p].figures, p ? s.points[p - 1].figures : nullptr});
  // The task carries its own copy of the previous figures' pointer, so no thread reads a cell that
  // another is overwriting.
  forEach(tasks.size(), [&](size_t n) { *tasks[n].cell = cellOf(*tasks[n].now, tasks[n].before, seed, threshold); });
  return out;
}

std::string sideBySideText(const std::vector<Run>& runs, const std::vector<int64_t>& ids, const SideBySide& t) {
  std::ostringstream out;
  out << "baseline: " << runName(runs.front(), ids.front()) << "\n";
  for (size_t k = 1; k < runs.size(); ++k) out << "against it: " << runName(runs[k], ids[k]) << "\n";
  out << "\n";
  // A block per case: a line per run, the columns of a run aligned across cases.
  for (size_t i = 0; i < t.cases.size(); ++i) {
    out << t.cases[i] << "\n";
    for (size_t k = 0; k < runs.size(); ++k) {
      char line[512];
      std::snprintf(line, sizeof line, "  run %-8lld %s\n", (long long)ids[k], cellText(t.cells[i][k]).c_str());
      out << line;
    }
  }
  return out.str();
}

std::string historyText(const std::vector<Run>& runs, const std::vector<int64_t>& ids,
                        const std::vector<Series>& series) {
  std::ostringstream out;
  for (const Series& s : series) {
    size_t changes = 0;
    // Only "faster" and "slower" count; the first point has no verdict and adds nothing.
    for (const Cell& p : s.points) changes += p.changed();
    out << s.name << ": " << s.points.size() << " runs, " << changes << (changes == 1 ? " change" : " changes") << "\n";
    for (size_t n = 0; n < s.points.size(); ++n) {
      // s.runs holds positions in `runs` and `ids`, not store ids.
      const Run& r = runs[s.runs[n]];
      const Cell& p = s.points[n];
      char line[640];
      std::snprintf(line, sizeof line, "  %s run %-6lld %-20s %s%s\n", p.changed() ? "=>" : "  ",
                    (long long)ids[s.runs[n]], safeText(r.label, 20).c_str(), r.context.date.c_str(),
                    ("  " + cellText(p)).c_str());
      out << line;
    }
  }
  return out.str();
}

}  // namespace bench
