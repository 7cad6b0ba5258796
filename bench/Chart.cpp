/*
 * Draws a benchmark run as one SVG image, built as text from top to bottom. chartGeometry first
 * turns the cases into a layout: an axis that ends on a round number, and rows that are taller
 * when the run carries a comparison. toSvg then writes the legend, the grid and one row per case
 * through that layout's coordinate functions, so a caller of chartGeometry gets the positions the
 * image uses. SVG paints elements in the order they are written, so whatever must lie on top has
 * to be written later.
 */
#include "Chart.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Report.h"

namespace bench {

namespace {

std::string number(double v) {
  // Thousands separated by a thin space, as people read rates.
  char b[64];
  std::snprintf(b, sizeof b, "%.0f", v);
  std::string s = b, out;
  const int n = int(s.size());
  // A comma follows a digit when the number of digits still to come is a multiple of three:
  // 1234567 gets one after the 1 (six to come) and one after the 4 (three to come), giving
  // 1,234,567. A negative number is left ungrouped.
  for (int i = 0; i < n; ++i) {
    out += s[size_t(i)];
    if (s[0] != '-' && (n - 1 - i) % 3 == 0 && i != n - 1) out += ",";
  }
  return out;
}

// Makes text fit to stand between tags. Quotes pass through unchanged, so the result does not suit
// an attribute value.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

std::string fixed(double v, int digits) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

// A round step of about a fifth of `top`: 1, 2 or 5 times a power of ten.
double roundStep(double top) {
  // Zero, a negative number and NaN stop here, before the logarithm; the step of 1 still gives
  // chartGeometry an axis with a length.
  if (!(top > 0)) return 1;
  // For a top of 1234, rough is 246.8 and power 100; 100 and 200 are too small, so the step is
  // 500.
  const double rough = top / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= rough) return m * power;
  // Reached only if rounding in log10 or pow left the power a little too small.
  return 10 * power;
}

}  // namespace

ChartGeometry chartGeometry(const Run& run) {
  ChartGeometry g;
  g.compared = run.compared.has_value();
  g.width = 1100;
  g.plotLeft = 270;
  g.plotRight = 740;
  g.legendY = 48;
  g.plotTop = 72;
  // With a comparison a row holds two bars 14 high, centred 11 and 27 below its top, which fill 4
  // to 18 and 20 to 34 of the 40.
  g.rowHeight = g.compared ? 40 : 28;
  // The axis covers the batches' maxima and the earlier run's repetitions, but not the bounds: a
  // bound far above the rates would squeeze the bars, so toSvg marks it beyond the axis instead.
  double top = 0;
  for (const auto& c : run.cases) {
    top = std::max(top, c.fps.max);
    if (c.compared)
      for (double m : c.compared->beforeRepetitions) top = std::max(top, m);
  }
  g.tickStep = roundStep(top);
  // Rounded up to a whole number of steps: 1234 with steps of 500 ends at 1500. At least one step
  // is kept, because x() divides by axisMax.
  g.axisMax = std::max(g.tickStep, std::ceil(top / g.tickStep) * g.tickStep);
  g.height = g.plotTop + double(run.cases.size()) * g.rowHeight + 60;
  return g;
}

std::string toSvg(const Run& run) {
  const ChartGeometry g = chartGeometry(run);
  std::ostringstream out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << g.width << "\" height=\"" << g.height
      << "\" viewBox=\"0 0 " << g.width << " " << g.height
      << "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"10\" y=\"22\" font-size=\"15\" font-weight=\"bold\">vorbel-bench: frames per second per case"
      << (g.compared ? ", the earlier run above the new one" : "") << "</text>\n";
  // The legend.
  double lx = 10;
  // Writes one legend entry and moves lx past it, by 7 units for each byte of the label. The shape
  // is built from lx before the call, so the entries must be written in their order from left to
  // right.
  auto swatch = [&](const std::string& shape, const std::string& label) {
    out << shape << "<text x=\"" << lx + 26 << "\" y=\"" << g.legendY + 4 << "\">" << escape(label) << "</text>\n";
    lx += 36 + 7.0 * double(label.size());
  };
  const double ly = g.legendY;
  swatch("<rect x=\"" + fixed(lx, 1) + "\" y=\"" + fixed(ly - 6, 1) + "\" width=\"20\" height=\"12\" fill=\"" +
             ChartColours::bar + "\"/>",
         "median of the repetitions");
  if (g.compared)
    swatch("<rect x=\"" + fixed(lx, 1) + "\" y=\"" + fixed(ly - 6, 1) + "\" width=\"20\" height=\"12\" fill=\"" +
               ChartColours::before + "\"/>",
           "earlier run");
  swatch("<line x1=\"" + fixed(lx, 1) + "\" x2=\"" + fixed(lx + 20, 1) + "\" y1=\"" + fixed(ly, 1) + "\" y2=\"" +
             fixed(ly, 1) + "\" stroke=\"black\"/><line x1=\"" + fixed(lx, 1) + "\" x2=\"" + fixed(lx, 1) + "\" y1=\"" +
             fixed(ly - 4, 1) + "\" y2=\"" + fixed(ly + 4, 1) + "\" stroke=\"black\"/><line x1=\"" + fixed(lx + 20, 1) +
             "\" x2=\"" + fixed(lx + 20, 1) + "\" y1=\"" + fixed(ly - 4, 1) + "\" y2=\"" + fixed(ly + 4, 1) +
             "\" stroke=\"black\"/>",
         "min to max of the batches");
  swatch("<line x1=\"" + fixed(lx + 10, 1) + "\" x2=\"" + fixed(lx + 10, 1) + "\" y1=\"" + fixed(ly - 8, 1) +
             "\" y2=\"" + fixed(ly + 8, 1) + "\" stroke=\"" + ChartColours::bound + "\" stroke-width=\"3\"/>",
         "bound (\u25b6 beyond the axis)");
  swatch("<rect x=\"" + fixed(lx, 1) + "\" y=\"" + fixed(ly - 6, 1) + "\" width=\"20\" height=\"12\" fill=\"" +
             ChartColours::invalid + "\"/>",
         "not valid");

  // Grid and axis.
  const double bottom = g.rowTop(int(run.cases.size()));
  // The half step of slack keeps the last grid line when repeated adding leaves v slightly above
  // axisMax, and is too small to let in another one.
  for (double v = 0; v <= g.axisMax + g.tickStep / 2; v += g.tickStep) {
    out << "<line x1=\"" << g.x(v) << "\" x2=\"" << g.x(v) << "\" y1=\"" << g.plotTop << "\" y2=\"" << bottom
        << "\" stroke=\"#e4e4e4\"/>\n"
        << "<text x=\"" << g.x(v) << "\" y=\"" << bottom + 16 << "\" text-anchor=\"middle\">" << number(v)
        << "</text>\n";
  }
  out << "<line x1=\"" << g.plotLeft << "\" x2=\"" << g.plotRight << "\" y1=\"" << bottom << "\" y2=\"" << bottom
      << "\" stroke=\"black\"/>\n"
      << "<text x=\"" << (g.plotLeft + g.plotRight) / 2 << "\" y=\"" << bottom + 36
      << "\" text-anchor=\"middle\">frames per second (median of the repetitions' medians)</text>\n";

  int row = 0;
  for (const auto& c : run.cases) {
    const double top = g.rowTop(row);
    const double med = c.fps.median, lo = c.fps.min, hi = c.fps.max, bound = c.bound.fps;
    std::string change;
    if (c.compared) change = c.compared->change;
    // The tint goes first in the row, or it would cover the name and the bars.
    if (change == "slower" || change == "faster")
      out << "<rect x=\"0\" y=\"" << top << "\" width=\"" << g.width << "\" height=\"" << g.rowHeight << "\" fill=\""
          << (change == "slower" ? ChartColours::slowerRow : ChartColours::fasterRow) << "\"/>\n";
    const double mid = g.barMiddle(row);
    out << "<text x=\"10\" y=\"" << mid + 4 << "\">" << escape(c.name()) << "</text>\n";
    // A case the earlier run did not have keeps the tall row but gets no upper bar.
    if (g.compared && c.compared && c.compared->inBoth) {
      const double old = c.compared->beforeMedian;
      const double om = g.oldBarMiddle(row);
      out << "<rect x=\"" << g.plotLeft << "\" y=\"" << om - 7 << "\" width=\"" << g.x(old) - g.plotLeft
          << "\" height=\"14\" fill=\"" << ChartColours::before << "\"/>\n"
          << "<text x=\"" << g.plotRight + 24 << "\" y=\"" << om + 4 << "\" fill=\"#606060\">" << number(old)
          << "</text>\n";
    }
    const double h = g.compared ? 14 : 16;
    out << "<rect x=\"" << g.plotLeft << "\" y=\"" << mid - h / 2 << "\" width=\"" << g.x(med) - g.plotLeft
        << "\" height=\"" << h << "\" fill=\"" << (c.valid ? ChartColours::bar : ChartColours::invalid) << "\"/>\n";
    if (hi > lo)
      out << "<path d=\"M" << g.x(lo) << " " << mid << "H" << g.x(hi) << "M" << g.x(lo) << " " << mid - 4 << "V"
          << mid + 4 << "M" << g.x(hi) << " " << mid - 4 << "V" << mid + 4 << "\" stroke=\"black\" fill=\"none\"/>\n";
    // A bound on the axis is a vertical line; a larger one is a triangle just right of the plot,
    // since x() would clamp it to the edge and show it as equal to axisMax. Zero draws nothing.
    if (bound > 0 && bound <= g.axisMax)
      out << "<line x1=\"" << g.x(bound) << "\" x2=\"" << g.x(bound) << "\" y1=\"" << mid - 10 << "\" y2=\"" << mid + 10
          << "\" stroke=\"" << ChartColours::bound << "\" stroke-width=\"3\"/>\n";
    else if (bound > 0)
      out << "<path d=\"M" << g.plotRight + 4 << " " << mid - 6 << "L" << g.plotRight + 14 << " " << mid << "L"
          << g.plotRight + 4 << " " << mid + 6 << "Z\" fill=\"" << ChartColours::bound << "\"/>\n";
    std::string label = number(med);
    if (bound > 0) label += "  (" + fixed(100 * c.fractionOfBound, 0) + " % of bound)";
    out << "<text x=\"" << g.plotRight + 24 << "\" y=\"" << mid + 4 << "\">" << escape(label) << "</text>\n";
    // The ratio stands level with the upper bar, above the new figure's line. Only the part of the
    // change before a colon is shown beside it; without a colon, find gives npos and substr keeps
    // the whole text.
    if (c.compared && c.compared->ratio) {
      const auto& k = *c.compared->ratio;
      const std::string text = (change == "slower"   ? "\u25bc "
                                : change == "faster" ? "\u25b2 "
                                                     : "") +
                               std::string("x") + fixed(k.ratio, 3) + " [" + fixed(k.low, 3) + ", " + fixed(k.high, 3) +
                               "] " + change.substr(0, change.find(':'));
      out << "<text x=\"" << g.plotRight + 80 << "\" y=\"" << g.oldBarMiddle(row) + 4 << "\" font-size=\"10\""
          << (change == "slower"   ? " fill=\"#a01010\""
              : change == "faster" ? " fill=\"#106010\""
                                   : "")
          << ">" << escape(text) << "</text>\n";
    } else if (!change.empty()) {
      // Without a ratio the change is the only explanation, so it is shown in full.
      out << "<text x=\"" << g.plotRight + 80 << "\" y=\"" << g.oldBarMiddle(row) + 4 << "\" font-size=\"10\">"
          << escape(change) << "</text>\n";
    }
    ++row;
  }
  out << "</svg>\n";
  return out.str();
}

}  // namespace bench
