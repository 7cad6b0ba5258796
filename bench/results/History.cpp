#include "History.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "Options.h"
#include "Report.h"
#include "Stats.h"

namespace bench {

namespace {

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
    const Interval i = ratioInterval(m, {1.0}, seed);
    cell.low = i.low;
    cell.high = i.high;
  }
  if (before) {
    Run now;
    now.cases = {c};
    compare(now, Baseline{{{before->name(), before->valid, before->repetitions}}}, "", seed, threshold);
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
  if (c.change && c.change->ratio) {
    const auto& r = *c.change->ratio;
    text += format(" x%.3f", r.ratio) + format(" [%.3f", r.low) + format(", %.3f]", r.high);
  }
  if (c.change) text += " " + c.change->change;
  return text;
}

}  // namespace

SideBySide sideBySide(const std::vector<Run>& runs, uint64_t seed, double threshold) {
  SideBySide t;
  std::map<std::string, size_t> row;
  for (const Run& r : runs)
    for (const CaseResult& c : r.cases)
      if (row.emplace(c.name(), t.cases.size()).second) t.cases.push_back(c.name());
  t.cells.assign(t.cases.size(), std::vector<Cell>(runs.size()));
  std::vector<const CaseResult*> baseline(t.cases.size(), nullptr);
  for (size_t k = 0; k < runs.size(); ++k)
    for (const CaseResult& c : runs[k].cases) {
      const size_t i = row[c.name()];
      if (k == 0) baseline[i] = &c;
      t.cells[i][k] = cellOf(c, k == 0 ? nullptr : baseline[i], seed, threshold);
      if (k > 0 && !baseline[i]) {
        t.cells[i][k].change = CaseComparison{};
        t.cells[i][k].change->change = "not in the baseline";
      }
    }
  return t;
}

std::vector<Series> history(const std::vector<Run>& runs, const std::string& test, const std::string& mode,
                            uint64_t seed, double threshold) {
  std::vector<Series> out;
  std::map<std::string, size_t> index;
  for (size_t k = 0; k < runs.size(); ++k)
    for (const CaseResult& c : runs[k].cases) {
      if (!test.empty() && test != kAllTests && test != c.what.test->name) continue;
      if (!mode.empty() && mode != modeText(c.what.mode)) continue;
      auto [at, added] = index.emplace(c.name(), out.size());
      if (added) out.push_back({c.name(), &c, {}, {}});
      Series& s = out[at->second];
      const CaseResult* previous = s.points.empty() ? nullptr : s.points.back().figures;
      s.runs.push_back(k);
      s.points.push_back(cellOf(c, previous, seed, threshold));
    }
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

std::string historyText(const std::vector<Run>& runs, const std::vector<int64_t>& ids, const std::vector<Series>& series) {
  std::ostringstream out;
  for (const Series& s : series) {
    size_t changes = 0;
    for (const Cell& p : s.points) changes += p.changed();
    out << s.name << ": " << s.points.size() << " runs, " << changes << (changes == 1 ? " change" : " changes")
        << "\n";
    for (size_t n = 0; n < s.points.size(); ++n) {
      const Run& r = runs[s.runs[n]];
      const Cell& p = s.points[n];
      char line[640];
      std::snprintf(line, sizeof line, "  %s run %-6lld %-20s %s%s\n", p.changed() ? "=>" : "  ",
                    (long long)ids[s.runs[n]], printable(r.label, 20).c_str(), r.context.date.c_str(),
                    ("  " + cellText(p)).c_str());
      out << line;
    }
  }
  return out.str();
}

}  // namespace bench
