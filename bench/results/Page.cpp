/*
 * Builds the whole report as one string of HTML with inline SVG. reportPage writes the head and
 * the legend, then hands one output stream to systemsTable, charts and histories in the order of
 * the page. The charts get their cells from sideBySide, with the runs in the order given; the
 * histories get theirs from history, over a copy of the runs sorted by date. Strings taken from
 * the runs go through escaped as they are written, so the helpers that compose titles and verdicts
 * return plain text.
 */
#include "Page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <sstream>

#include "History.h"
#include "Options.h"
#include "System.h"

namespace bench {

namespace {

// Both kinds of quote are replaced too, so the result fits inside an attribute as well as between
// tags. It goes over the input once, so the ampersands it adds are not replaced again; calling it
// twice on the same text would show the entities to the reader.
std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// For one double; at most 63 characters are kept.
std::string format(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// The top of an axis: the smallest round number above `v` (1, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6 or 8
// times a power of ten), so that the longest bar fills most of the chart.
double niceTop(double v) {
  // Written this way round, the test also catches NaN. The result is above zero, which matters
  // because the charts divide by it.
  if (!(v > 0)) return 1;
  // For 130 the power is 100; the steps give 100 and 125, which are too small, then 150, which is
  // returned. For 900 only the last step, 10, is enough, and the top is 1000.
  const double power = std::pow(10.0, std::floor(std::log10(v)));
  // The value must be passed by a small margin, so that rounding cannot make an equal number count
  // as larger: 100 gives 125, not 100.
  for (double step : {1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0})
    if (step * power > v * (1 + 1e-9)) return step * power;
  // Reached when `v` lies within the margin just under the next power of ten, which still bounds
  // it.
  return 10 * power;
}

// Verdicts are matched by their exact words. Any other wording, "not in the baseline" among them,
// falls through to the unsure colour, so a verdict renamed where it is made must be renamed here
// and in Cell::changed as well.
const char* colourOf(const Cell& c, bool baseline) {
  if (baseline) return PageLook::baseline;
  if (!c.change) return PageLook::noChange;
  const std::string& v = c.change->change;
  if (v == "faster") return PageLook::faster;
  if (v == "slower") return PageLook::slower;
  if (v == "no change") return PageLook::noChange;
  return PageLook::unsure;
}

// A verdict in words, with its ratio and interval.
std::string verdictText(const Cell& c, bool baseline) {
  if (baseline) return "baseline";
  // A cell that was compared with nothing, such as the first point of a history, has no words.
  if (!c.change) return "";
  std::string text = c.change->change;
  if (c.change->ratio) {
    const auto& r = *c.change->ratio;
    // The two bytes are the multiplication sign in UTF-8, the charset the page declares. A result
    // reads like: faster ×1.052 [1.031, 1.070].
    text += " \xc3\x97" + format("%.3f", r.ratio) + " [" + format("%.3f", r.low) + ", " + format("%.3f", r.high) + "]";
  }
  return text;
}

// The bytes are a middle dot in UTF-8. The label is still unescaped here; the caller escapes the
// whole title.
std::string runTitle(const Run& r, int64_t id) { return "run " + std::to_string(id) + " \xc2\xb7 " + r.label; }

// Written into the head as it stands, so it must not contain anything that would close the style
// element.
const char* const kStyle = R"(
body { font: 14px/1.4 "DejaVu Sans", sans-serif; color: #1a1a1a; background: #fff; margin: 24px; }
h1 { font-size: 22px; } h2 { font-size: 18px; margin-top: 32px; } h3 { font-size: 15px; margin: 20px 0 4px; }
table { border-collapse: collapse; margin: 8px 0; }
th, td { border: 1px solid #d0d0d0; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #f2f2f2; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
td.date { white-space: nowrap; }
.legend span.swatch { display: inline-block; width: 10px; height: 10px; margin: 0 4px 0 12px; }
svg { display: block; }
svg text { font: 12px "DejaVu Sans", sans-serif; fill: #1a1a1a; }
.changes { margin: 2px 0 12px; }
)";

// The distinct systems of the runs, each with the runs that ran on it.
struct SystemColumn {
  // The system as JSON text, by which two systems are told to be equal; "null" for a run that has
  // none, so such runs share a column.
  std::string json;
  std::optional<System> system;
  std::vector<size_t> runs;
};

// Columns come in the order the runs first show them. Runs on the systems X, Y, X give X with the
// runs 0 and 2, and Y with the run 1. A difference in any field that toJson writes makes a column
// of its own.
std::vector<SystemColumn> systemsOf(const std::vector<Run>& runs) {
  std::vector<SystemColumn> columns;
  for (size_t k = 0; k < runs.size(); ++k) {
    const std::string j = runs[k].system ? toJson(*runs[k].system).dump() : "null";
    auto found = std::find_if(columns.begin(), columns.end(), [&](const SystemColumn& c) { return c.json == j; });
    if (found == columns.end()) {
      columns.push_back({j, runs[k].system, {}});
      // push_back may have moved the columns, so the iterator is taken anew.
      found = columns.end() - 1;
    }
    found->runs.push_back(k);
  }
  return columns;
}

// Names columns as a spreadsheet does: 0 is A, 25 is Z, 26 is AA. There is no digit for zero,
// hence the step up at the start and the i - 1 inside. For 26, i becomes 27: 26 % 26 gives A, i
// becomes 1, which gives another A, and then 0 ends the loop.
std::string letter(size_t i) {
  std::string s;
  for (++i; i > 0; i = (i - 1) / 26) s.insert(s.begin(), char('A' + (i - 1) % 26));
  return s;
}

void systemsTable(std::ostringstream& out, const std::vector<Run>& runs, const std::vector<int64_t>& ids,
                  const std::vector<SystemColumn>& systems) {
  out << "<h2>Systems</h2>\n<table class=\"systems\"><tr><th></th>";
  for (size_t i = 0; i < systems.size(); ++i) {
    std::string which;
    // `runs` of a column holds positions; the reader is shown the store's ids.
    for (size_t k : systems[i].runs) which += (which.empty() ? "" : ", ") + std::to_string(ids[k]);
    out << "<th>system " << letter(i) << "<br><small>runs " << escaped(which) << "</small></th>";
  }
  out << "</tr>\n";
  using Field = std::string (*)(const System&);
  // One entry per row of the table: its heading and the function that words the value. The lambdas
  // capture nothing, so they convert to plain function pointers. The headings are written without
  // escaping and must stay free of markup characters.
  const std::pair<const char*, Field> fields[] = {
      {"CPU", [](const System& s) { return s.cpu.model; }},
      {"cores, threads",
       [](const System& s) {
         return std::to_string(s.cpu.cores) + " cores, " + std::to_string(s.cpu.threads) + " threads";
       }},
      {"frequency scaling",
       [](const System& s) {
         std::string t = s.cpu.scalingDriver.empty() ? "not known" : s.cpu.scalingDriver;
         if (!s.cpu.governor.empty()) t += ", governor " + s.cpu.governor;
         // The range is shown only when both ends are known.
         if (s.cpu.minMhz && s.cpu.maxMhz)
           t += ", " + format("%.0f", *s.cpu.minMhz) + " to " + format("%.0f", *s.cpu.maxMhz) + " MHz";
         return t;
       }},
      {"memory", [](const System& s) { return format("%.1f GiB", double(s.memoryBytes) / (1u << 30)); }},
      {"kernel", [](const System& s) { return s.kernel; }},
      {"OS", [](const System& s) { return s.osRelease; }},
      {"display server",
       [](const System& s) {
         std::string t = s.display.server;
         // The program is added only where the server's text does not already mention it.
         if (!s.display.program.empty() && t.find(s.display.program) == std::string::npos)
           t += " (" + s.display.program + ")";
         return t;
       }},
      {"compositor", [](const System& s) { return s.display.compositor; }},
      {"SDL video driver", [](const System& s) { return s.display.videoDriver; }},
      {"GL renderer",
       [](const System& s) {
         // The version is joined on only when there is a renderer, so no stray comma is left
         // behind.
         return s.display.glRenderer.empty() ? std::string("GL not used")
                                             : s.display.glRenderer + ", " + s.display.glVersion;
       }},
      {"libraries",
       [](const System& s) {
         std::string t;
         for (const std::string& l : s.libraries) t += (t.empty() ? "" : "; ") + l;
         return t;
       }},
      {"Vorbel", [](const System& s) { return s.version + " at " + s.commit; }},
  };
  for (const auto& [name, field] : fields) {
    out << "<tr><th>" << name << "</th>";
    // The fields take a reference to a system, so a column without one is answered before any of
    // them is called.
    for (const SystemColumn& c : systems)
      out << "<td>" << escaped(c.system ? field(*c.system) : "not known") << "</td>";
    out << "</tr>\n";
  }
  out << "</table>\n";
  out << "<h2>Runs</h2>\n<table class=\"runs\"><tr><th>run</th><th>date</th><th>label</th><th>system</th>"
         "<th>cases</th><th>command</th></tr>\n";
  for (size_t k = 0; k < runs.size(); ++k) {
    // systemsOf puts every run in exactly one column, so the search below finds it and the
    // starting 0 is just a placeholder.
    size_t system = 0;
    for (size_t i = 0; i < systems.size(); ++i)
      if (std::count(systems[i].runs.begin(), systems[i].runs.end(), k)) system = i;
    out << "<tr><td class=\"num\">" << ids[k] << (k == 0 ? " (baseline)" : "") << "</td><td class=\"date\">"
        << escaped(runs[k].context.date) << "</td><td>" << escaped(runs[k].label) << "</td><td>" << letter(system)
        << "</td><td class=\"num\">" << runs[k].cases.size() << "</td><td><code>"
        << escaped(runs[k].context.commandLine) << "</code></td></tr>\n";
  }
  out << "</table>\n";
}

// A chart per test: for each of its cases a bar per run (its median rate, the whisker its interval).
void charts(std::ostringstream& out, const std::vector<Run>& runs, const std::vector<int64_t>& ids,
            const SideBySide& t) {
  out << "<h2>Charts</h2>\n<p>Each bar is a run's median rate over its repetitions, the whisker its 95 % interval; "
         "the colour and the words say what the comparison with the baseline (run "
      << ids.front() << ") found.</p>\n";
  // Heights in pixels: kRow for each run's bar, kCaseRow for the case's name above its bars.
  constexpr int kRow = 18, kCaseRow = 22, kLeft = PageLook::barLeft, kWidth = PageLook::barWidth;
  for (const Test& test : allTests()) {
    std::vector<size_t> rows;
    double top = 0;
    for (size_t i = 0; i < t.cases.size(); ++i) {
      // Any cell with figures will do to learn the case's test, as the cells of a row share the
      // case's name.
      const CaseResult* any = nullptr;
      for (const Cell& c : t.cells[i])
        if (c.figures) any = c.figures, top = std::max({top, c.figures->fps.median, c.high});
      // Tests are matched by address, so a case must point at the very entry of allTests, not at a
      // copy of it.
      if (any && any->what.test == &test) rows.push_back(i);
    }
    if (rows.empty()) continue;
    // The upper ends of the intervals were counted along with the medians, so the whiskers fit as
    // well as the bars.
    top = niceTop(top);
    // Two cases over three runs take 2 * (22 + 3 * 18) + 30 = 182 pixels. The last 30 hold the
    // axis labels: the lines stop 20 above the bottom, and the numbers stand 6 above it.
    const int height = int(rows.size()) * (kCaseRow + int(runs.size()) * kRow) + 30;
    // The 460 pixels right of the bars are for the rate and the verdict in words.
    out << "<h3>" << test.name << "</h3>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kLeft + kWidth + 460
        << "\" height=\"" << height << "\" role=\"img\" aria-label=\"" << test.name << ": rates of each run\">\n";
    // The axis: lines every fifth of the top, below everything else.
    for (int g = 0; g <= 5; ++g) {
      // The lines stand 96 pixels apart: 300, 396, 492 and so on to 780.
      const int x = kLeft + kWidth * g / 5;
      out << "<line x1=\"" << x << "\" y1=\"0\" x2=\"" << x << "\" y2=\"" << height - 20
          << "\" stroke=\"#e4e4e4\" shape-rendering=\"crispEdges\"/><text x=\"" << x << "\" y=\"" << height - 6
          << "\" text-anchor=\"middle\">" << format("%g", top * g / 5) << "</text>\n";
    }
    int y = 0;
    for (size_t i : rows) {
      out << "<text x=\"0\" y=\"" << y + 15 << "\" font-weight=\"bold\">" << escaped(t.cases[i]) << "</text>\n";
      y += kCaseRow;
      // `y` advances in the loop's header, so a run that lacks the case still takes up its row
      // when `continue` skips the drawing.
      for (size_t k = 0; k < runs.size(); ++k, y += kRow) {
        const Cell& c = t.cells[i][k];
        // Cut first and escaped afterwards, so that the cut cannot fall inside an entity.
        out << "<text x=\"12\" y=\"" << y + 12 << "\">" << escaped(runTitle(runs[k], ids[k]).substr(0, 40))
            << "</text>";
        if (!c.figures) {
          out << "<text x=\"" << kLeft << "\" y=\"" << y + 12 << "\">missing in this run</text>\n";
          continue;
        }
        // From a rate to a horizontal position: 75 under a top of 150 gives 300 + 240 = 540, a bar
        // 240 wide. Clamping keeps bars and whiskers inside the chart.
        auto x = [&](double v) { return kLeft + int(std::lround(kWidth * std::clamp(v / top, 0.0, 1.0))); };
        const int middle = y + 2 + PageLook::barHeight / 2;
        out << "<rect x=\"" << kLeft << "\" y=\"" << y + 2 << "\" width=\"" << x(c.figures->fps.median) - kLeft
            << "\" height=\"" << PageLook::barHeight << "\" fill=\"" << colourOf(c, k == 0)
            << "\" shape-rendering=\"crispEdges\"><title>" << escaped(verdictText(c, k == 0)) << "</title></rect>";
        // The whisker: a line from the low to the high end, then a tick of 8 pixels at each end,
        // centred on the bar.
        out << "<path d=\"M" << x(c.low) << " " << middle << "H" << x(c.high) << "M" << x(c.low) << " " << middle - 4
            << "v8M" << x(c.high) << " " << middle - 4 << "v8\" stroke=\"#222\" fill=\"none\"/>";
        out << "<text x=\"" << kLeft + kWidth + 10 << "\" y=\"" << y + 12 << "\">"
            << format("%.1f fps", c.figures->fps.median) << " \xc2\xb7 " << escaped(verdictText(c, k == 0))
            << "</text>\n";
      }
    }
    out << "</svg>\n";
  }
}

// Each case over the runs in the order of their dates: a line, the runs where it changed marked.
void histories(std::ostringstream& out, const std::vector<Run>& byDate, const std::vector<int64_t>& ids,
               const std::vector<Series>& series) {
  out << "<h2>History</h2>\n<p>Each case's median rate over the runs, oldest first; a run is marked where it "
         "differs from the run before it by the comparison's test.</p>\n";
  constexpr int kLeft = 60, kWidth = 900, kHeight = 150, kTop = 14;
  const size_t n = byDate.size();
  // Runs are spaced evenly by position, not by the time between them: four runs stand at 60, 360,
  // 660 and 960. A single run goes in the middle, which also avoids a division by zero.
  auto xOf = [&](size_t k) { return kLeft + (n > 1 ? int(k * kWidth / (n - 1)) : kWidth / 2); };
  for (const Series& s : series) {
    double top = 0;
    // A series has points only for runs that have the case, so the figures are not null here.
    for (const Cell& p : s.points) top = std::max({top, p.figures->fps.median, p.high});
    top = niceTop(top);
    // SVG counts downwards, so the height is subtracted: half the top lies at 14 + 150 - 75 = 89.
    auto yOf = [&](double v) { return kTop + kHeight - int(std::lround(kHeight * std::clamp(v / top, 0.0, 1.0))); };
    size_t changes = 0;
    for (const Cell& p : s.points) changes += p.changed();
    out << "<h3>" << escaped(s.name) << "</h3>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
        << kLeft + kWidth + 120 << "\" height=\"" << kTop + kHeight + 30 << "\" role=\"img\" aria-label=\""
        << escaped(s.name) << " over time\">\n";
    for (int g = 0; g <= 4; ++g) {
      const int y = kTop + kHeight - kHeight * g / 4;
      out << "<line x1=\"" << kLeft << "\" y1=\"" << y << "\" x2=\"" << kLeft + kWidth << "\" y2=\"" << y
          << "\" stroke=\"#e4e4e4\" shape-rendering=\"crispEdges\"/><text x=\"" << kLeft - 6 << "\" y=\"" << y + 4
          << "\" text-anchor=\"end\">" << format("%g", top * g / 4) << "</text>\n";
    }
    // The line joins the series' own points, so it runs straight across a run that lacks the case.
    std::string line;
    for (size_t p = 0; p < s.points.size(); ++p)
      line += (p ? " L" : "M") + std::to_string(xOf(s.runs[p])) + " " +
              std::to_string(yOf(s.points[p].figures->fps.median));
    out << "<path d=\"" << line << "\" stroke=\"" << PageLook::baseline << "\" stroke-width=\"2\" fill=\"none\"/>\n";
    // Drawn after the line, since SVG paints in document order and the whiskers and circles belong
    // on top.
    for (size_t p = 0; p < s.points.size(); ++p) {
      const Cell& c = s.points[p];
      const int x = xOf(s.runs[p]), y = yOf(c.figures->fps.median);
      out << "<path d=\"M" << x << " " << yOf(c.low) << "V" << yOf(c.high) << "\" stroke=\"#222\"/>";
      // changed() is true only when there is a comparison, so its words can be read inside this
      // branch.
      if (c.changed()) {
        out << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"7\" fill=\"" << colourOf(c, false) << "\"><title>"
            << escaped(verdictText(c, false)) << "</title></circle><text x=\"" << x + 10 << "\" y=\"" << y - 8 << "\">"
            << escaped(c.change->change) << "</text>";
      } else {
        out << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"3\" fill=\"" << PageLook::baseline << "\"/>";
      }
      out << "<text x=\"" << x << "\" y=\"" << kTop + kHeight + 18 << "\" text-anchor=\"middle\">" << ids[s.runs[p]]
          << "</text>\n";
    }
    out << "</svg>\n<p class=\"changes\">";
    if (changes == 0) out << "No change between consecutive runs.";
    for (size_t p = 0; p < s.points.size(); ++p)
      if (s.points[p].changed())
        out << "Run " << ids[s.runs[p]] << " (" << escaped(byDate[s.runs[p]].context.date)
            << "): " << escaped(verdictText(s.points[p], false)) << " than the run before it. ";
    out << "</p>\n";
  }
}

}  // namespace

// Needs at least one run, and an id for each run in the same order.
std::string reportPage(const std::vector<Run>& runs, const std::vector<int64_t>& ids, uint64_t seed, double threshold) {
  std::ostringstream out;
  // The policy forbids every load; its one exception lets the style element and the style
  // attributes of the legend's swatches apply.
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
         "<title>vorbel-bench: "
      << runs.size() << (runs.size() == 1 ? " run" : " runs") << "</title>\n<style>" << kStyle
      << "</style></head><body>\n<h1>vorbel-bench: " << runs.size() << (runs.size() == 1 ? " run" : " runs")
      << ", against run " << ids.front() << "</h1>\n";
  out << "<p class=\"legend\">Verdicts by the rank test and the ratio's interval at a threshold of "
      << format("%g", threshold) << " %:";
  // The same constants colourOf returns; a colour added there needs an entry here.
  const std::pair<const char*, const char*> legend[] = {{PageLook::baseline, "baseline"},
                                                        {PageLook::noChange, "no change"},
                                                        {PageLook::faster, "faster"},
                                                        {PageLook::slower, "slower"},
                                                        {PageLook::unsure, "unsure or too few repetitions"}};
  for (const auto& [colour, words] : legend)
    out << "<span class=\"swatch\" style=\"background:" << colour << "\"></span>" << words;
  out << "</p>\n";
  systemsTable(out, runs, ids, systemsOf(runs));
  charts(out, runs, ids, sideBySide(runs, seed, threshold));
  // The histories go by the runs' dates, whatever order they were given in.
  std::vector<size_t> order(runs.size());
  // Positions are sorted, not the runs, so that each id can follow its run.
  std::iota(order.begin(), order.end(), 0);
  // Dates like 2024-05-01T10:00:00Z sort as text in the order of time. Runs with equal dates keep
  // the order they were given in.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return runs[a].context.date < runs[b].context.date; });
  std::vector<Run> byDate;
  std::vector<int64_t> dateIds;
  for (size_t k : order) byDate.push_back(runs[k]), dateIds.push_back(ids[k]);
  // `byDate` is complete by now and lives until the page is done, as the series point into its
  // cases. The empty filters keep every test and mode.
  histories(out, byDate, dateIds, history(byDate, "", "", seed, threshold));
  out << "</body></html>\n";
  return out.str();
}

}  // namespace bench
