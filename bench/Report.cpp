#include "Report.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "Stats.h"
#include "host/SdlHost.h"

namespace bench {

namespace {

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

std::string format(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

}  // namespace

nlohmann::json context(const Options& o, const Bandwidth& bw) {
  const host::Mode desktop = host::current().desktopMode();
  std::vector<host::Mode> modes;
  host::current().listModes(&modes);
  nlohmann::json m = nlohmann::json::array();
  for (auto& x : modes) m.push_back(modeText(x));
  char date[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  std::vector<std::string> libraries;
  std::istringstream lines(host::SdlHost::libraryVersions());
  for (std::string l; std::getline(lines, l);) libraries.push_back(l);
  return {
      {"host", o.host},
      {"video_driver", host::current().driverName()},
      {"desktop_mode", modeText(desktop)},
      {"display_modes", m},
      {"surfaces", "system memory (no video memory): every depth other than the desktop's is converted when presented"},
      {"cpu", cpuModel()},
      {"cpus", std::thread::hardware_concurrency()},
      {"compiler", std::string("GCC ") + __VERSION__},
      {"libraries", libraries},
      {"date", date},
      {"command_line", o.commandLine},
      {"readout", !o.noReadout},
      {"batches", o.batches},
      {"warmup", o.warmup},
      {"bandwidth", {{"fill_gb_per_s", bw.fillBytesPerSecond / 1e9}, {"copy_gb_per_s", bw.copyBytesPerSecond / 1e9}}},
  };
}

nlohmann::json toJson(const nlohmann::json& ctx, const std::vector<Result>& results) {
  nlohmann::json cases = nlohmann::json::array();
  for (const Result& r : results) {
    const double med = median(r.batchFps);
    nlohmann::json c = {
        {"name", r.what.name()},
        {"test", testName(r.what.test)},
        {"mode", modeText(r.what.mode)},
        {"fullscreen", r.what.fullscreen},
        {"valid", r.invalid.empty()},
        {"invalid", r.invalid},
        {"obtained",
         {{"width", r.width},
          {"height", r.height},
          {"bits_per_pixel", r.bitsPerPixel},
          {"mode_changed", r.modeChanged},
          {"emulated", r.emulated}}},
        {"fps",
         {{"median", med},
          {"min", r.batchFps.empty() ? 0 : *std::min_element(r.batchFps.begin(), r.batchFps.end())},
          {"max", r.batchFps.empty() ? 0 : *std::max_element(r.batchFps.begin(), r.batchFps.end())},
          {"cv", coefficientOfVariation(r.batchFps)}}},
        {"frame_ms",
         {{"p50", percentile(r.frameMs, 50)},
          {"p95", percentile(r.frameMs, 95)},
          {"p99", percentile(r.frameMs, 99)},
          {"max", percentile(r.frameMs, 100)}}},
        {"split_ms", {{"drawing", r.drawMs}, {"presenting", r.presentMs}}},
        {"bytes_per_frame", r.bytesPerFrame},
        {"bound_fps", r.boundFps},
        {"fraction_of_bound", r.boundFps > 0 ? med / r.boundFps : 0},
        {"batches", r.batchFps},
    };
    cases.push_back(c);
  }
  return {{"context", ctx}, {"cases", cases}};
}

void compare(nlohmann::json& now, const nlohmann::json& before, uint64_t seed) {
  for (auto& c : now["cases"]) {
    for (const auto& old : before.value("cases", nlohmann::json::array())) {
      if (old.value("name", "") != c["name"]) continue;
      const Interval i =
          ratioInterval(c["batches"].get<std::vector<double>>(), old["batches"].get<std::vector<double>>(), seed);
      // A change only when the whole interval lies on one side of 1: outside the noise.
      const char* verdict = i.low > 1.0 ? "faster" : i.high < 1.0 ? "slower" : "no change";
      c["compared"] = {{"ratio", i.ratio}, {"low", i.low}, {"high", i.high}, {"change", verdict}};
    }
  }
}

std::string toCsv(const nlohmann::json& run) {
  std::ostringstream out;
  out << "case,test,mode,fullscreen,median_fps,min_fps,max_fps,cv,p50_ms,p95_ms,p99_ms,max_ms,drawing_ms,presenting_ms,"
         "bound_fps,fraction_of_bound,valid,ratio,change\n";
  for (const auto& c : run["cases"]) {
    const auto& f = c["fps"];
    const auto& t = c["frame_ms"];
    out << '"' << c["name"].get<std::string>() << "\"," << c["test"].get<std::string>() << ','
        << c["mode"].get<std::string>() << ',' << (c["fullscreen"].get<bool>() ? 1 : 0) << ',' << f["median"] << ','
        << f["min"] << ',' << f["max"] << ',' << f["cv"] << ',' << t["p50"] << ',' << t["p95"] << ',' << t["p99"] << ','
        << t["max"] << ',' << c["split_ms"]["drawing"] << ',' << c["split_ms"]["presenting"] << ',' << c["bound_fps"]
        << ',' << c["fraction_of_bound"] << ',' << (c["valid"].get<bool>() ? 1 : 0) << ',';
    if (c.contains("compared"))
      out << c["compared"]["ratio"] << ',' << c["compared"]["change"].get<std::string>();
    else
      out << ',';
    out << '\n';
  }
  return out.str();
}

std::string toTable(const nlohmann::json& run) {
  std::ostringstream out;
  const auto& ctx = run["context"];
  out << "host " << ctx["host"].get<std::string>() << " (" << ctx["video_driver"].get<std::string>() << "), desktop "
      << ctx["desktop_mode"].get<std::string>() << ", " << ctx["cpu"].get<std::string>() << "\n"
      << "memory: fill " << format("%.1f", ctx["bandwidth"]["fill_gb_per_s"].get<double>()) << " GB/s, copy "
      << format("%.1f", ctx["bandwidth"]["copy_gb_per_s"].get<double>()) << " GB/s\n\n";
  char line[256];
  std::snprintf(line, sizeof line, "%-34s %10s %10s %10s %6s %8s %8s %8s %8s %7s  %s\n", "case", "median fps", "min",
                "max", "cv %", "p50 ms", "p99 ms", "draw ms", "show ms", "bound", "notes");
  out << line;
  for (const auto& c : run["cases"]) {
    std::string notes = c["valid"].get<bool>() ? "" : "not valid:";
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about " " + a temporary string.
    for (const auto& why : c["invalid"]) notes.append(" ").append(why.get<std::string>()).append(";");
    if (c.contains("compared")) {
      if (!notes.empty()) notes += ' ';
      notes.append(format("x%.3f", c["compared"]["ratio"].get<double>()))
          .append(" ")
          .append(c["compared"]["change"].get<std::string>());
    }
    std::snprintf(line, sizeof line, "%-34s %10.1f %10.1f %10.1f %6.1f %8.3f %8.3f %8.3f %8.3f %6.0f%%  %s\n",
                  c["name"].get<std::string>().c_str(), c["fps"]["median"].get<double>(), c["fps"]["min"].get<double>(),
                  c["fps"]["max"].get<double>(), 100 * c["fps"]["cv"].get<double>(), c["frame_ms"]["p50"].get<double>(),
                  c["frame_ms"]["p99"].get<double>(), c["split_ms"]["drawing"].get<double>(),
                  c["split_ms"]["presenting"].get<double>(), 100 * c["fraction_of_bound"].get<double>(), notes.c_str());
    out << line;
  }
  return out.str();
}

std::string toSvg(const nlohmann::json& run) {
  const auto& cases = run["cases"];
  const int rows = int(cases.size()), rowHeight = 26, left = 260, width = 900, chart = width - left - 40;
  double top = 1;
  for (const auto& c : cases) top = std::max({top, c["fps"]["max"].get<double>(), c["bound_fps"].get<double>()});
  auto x = [&](double v) { return left + chart * v / top; };
  std::ostringstream out;
  const int height = 60 + rows * rowHeight + 40;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"10\" y=\"20\" font-size=\"14\">vorbel-bench: median frames per second, min to max over the batches;"
         " | marks the memory-bandwidth bound</text>\n";
  int row = 0;
  for (const auto& c : cases) {
    const double y = 40 + row * rowHeight;
    const double med = c["fps"]["median"], lo = c["fps"]["min"], hi = c["fps"]["max"], bound = c["bound_fps"];
    out << "<text x=\"10\" y=\"" << y + 15 << "\">" << c["name"].get<std::string>() << "</text>\n"
        << "<rect x=\"" << left << "\" y=\"" << y + 3 << "\" width=\"" << x(med) - left << "\" height=\"16\" fill=\""
        << (c["valid"].get<bool>() ? "#4a7ab5" : "#b5a44a") << "\"/>\n"
        << "<line x1=\"" << x(lo) << "\" x2=\"" << x(hi) << "\" y1=\"" << y + 11 << "\" y2=\"" << y + 11
        << "\" stroke=\"black\"/>\n"
        << "<line x1=\"" << x(bound) << "\" x2=\"" << x(bound) << "\" y1=\"" << y << "\" y2=\"" << y + 22
        << "\" stroke=\"#c03030\" stroke-width=\"2\"/>\n"
        << "<text x=\"" << x(med) + 4 << "\" y=\"" << y + 15 << "\">" << format("%.0f", med) << "</text>\n";
    ++row;
  }
  const double axis = 40 + rows * rowHeight + 10;
  for (int t = 0; t <= 4; ++t) {
    const double v = top * t / 4;
    out << "<text x=\"" << x(v) << "\" y=\"" << axis + 12 << "\" text-anchor=\"middle\">" << format("%.0f", v)
        << "</text>\n";
  }
  out << "</svg>\n";
  return out.str();
}

}  // namespace bench
