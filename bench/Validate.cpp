// Reading an earlier run for --compare: nothing of it is trusted until every field used is checked.

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Report.h"
#include "Text.h"

namespace bench {

namespace {

using nlohmann::json;

// 64 MiB, 67108864 bytes. readResultsText holds the file to it twice: by its stated size, then by
// the bytes that arrive.
constexpr size_t kMostBytes = 64u << 20;
// The fields checked below reach depth 6: the run, "cases", a case, "repetitions", a repetition,
// "batches".
constexpr int kDeepest = 16;

// How deeply arrays and objects nest, counted in one pass outside strings: the parser and the
// checks below then never meet input deep enough to exhaust the stack.
int nesting(const std::string& text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char ch : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (ch == '\\')
        escaped = true;
      else if (ch == '"')
        inString = false;
    } else if (ch == '"') {
      inString = true;
    } else if (ch == '[' || ch == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (ch == ']' || ch == '}') {
      // Balance is not checked here. A stray closer can take the depth below zero, but the parser
      // stops at that same closer and the text is refused as not JSON.
      --depth;
    }
  }
  return deepest;
}

// Zero passes here, unlike in measuredRate. The type is tested first because get<double>() throws
// on a value that is not a number.
bool finiteRate(const json& v) {
  return v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= 0 && v.get<double>() < 1e12;
}

// What a repetition measured: a batch of frames takes time, so its rate is never 0 (a comparison
// with 0 would say nothing true).
bool measuredRate(const json& v) { return finiteRate(v) && v.get<double>() > 0; }

}  // namespace

// Works in two passes: the first checks every case, the second copies. `before` is therefore
// untouched when the result is false, and the copying needs no checks of its own. Each failing
// return sets the message and yields false through the comma operator.
bool checkResults(const std::string& text, Baseline* before, std::string* error) {
  if (nesting(text) > kDeepest) return *error = "nested too deeply to be the results of a run", false;
  // With exceptions off, a syntax error comes back as a discarded value instead of being thrown.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) return *error = "not JSON", false;
  if (!j.is_object()) return *error = "not the results of a run (not a JSON object)", false;
  if (!j.contains("schema") || !j["schema"].is_string())
    return *error = "not the results of a run (no \"schema\")", false;
  if (j["schema"] != kSchema)
    return *error = "the schema \"" + printable(j["schema"].get<std::string>()) + "\", not the \"" + kSchema +
                    "\" this version reads",
           false;
  if (!j.contains("cases") || !j["cases"].is_array()) return *error = "no \"cases\" array", false;
  std::set<std::string> names;
  size_t index = 0;
  for (const json& c : j["cases"]) {
    // The position, counted from 0, stands in for the name until the name has been checked.
    const std::string where = "case " + std::to_string(index++);
    if (!c.is_object()) return *error = where + ": not an object", false;
    // contains() has to come before each [] here: `c` is const, and [] on a const object requires
    // the key to exist.
    if (!c.contains("name") || !c["name"].is_string() || c["name"].get<std::string>().empty() ||
        c["name"].get<std::string>().size() > 200)
      return *error = where + ": \"name\" is not a name", false;
    // Named in messages as text whatever it holds (the escapes keep two names apart).
    const std::string name = printable(c["name"].get<std::string>());
    if (!names.insert(name).second) return *error = "the case \"" + name + "\" is there twice", false;
    if (!c.contains("valid") || !c["valid"].is_boolean())
      return *error = "\"" + name + "\": \"valid\" is not true or false", false;
    if (!c.contains("repetitions") || !c["repetitions"].is_array())
      return *error = "\"" + name + "\": \"repetitions\" is not an array", false;
    for (const json& r : c["repetitions"]) {
      if (!r.is_object() || !r.contains("median") || !measuredRate(r["median"]))
        return *error = "\"" + name + "\": a repetition without a median rate", false;
      if (r.contains("relative") && !measuredRate(r["relative"]))
        return *error = "\"" + name + "\": a repetition's relative rate that is not a rate", false;
      if (!r.contains("batches") || !r["batches"].is_array() || r["batches"].empty())
        return *error = "\"" + name + "\": a repetition without batches", false;
      for (const json& b : r["batches"])
        if (!measuredRate(b)) return *error = "\"" + name + "\": a batch rate that is not a rate", false;
    }
    if (!c.contains("fps") || !c["fps"].is_object()) return *error = "\"" + name + "\": no \"fps\"", false;
    for (const char* key : {"median", "min", "max"})
      if (!c["fps"].contains(key) || !finiteRate(c["fps"][key]))
        return *error = "\"" + name + "\": fps." + key + " is not a rate", false;
  }
  // Checked: what a comparison reads of it.
  before->cases.clear();
  for (const json& c : j["cases"]) {
    // The name is kept raw, not in its printable form, so whoever shows it has to escape it. The
    // "fps" figures were checked but are not copied.
    Baseline::Case kept{c["name"].get<std::string>(), c["valid"].get<bool>(), {}};
    for (const json& r : c["repetitions"]) {
      RepetitionFigures figures;
      figures.median = r["median"].get<double>();
      for (const json& b : r["batches"]) figures.batches.push_back(b.get<double>());
      if (r.contains("relative")) figures.relative = r["relative"].get<double>();
      kept.repetitions.push_back(std::move(figures));
    }
    before->cases.push_back(std::move(kept));
  }
  return true;
}

bool readResultsText(const std::string& path, std::string* text, std::string* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return *error = "cannot read " + path + ": " + std::strerror(errno), false;
  if (S_ISDIR(st.st_mode)) return *error = "cannot read " + path + ": it is a folder", false;
  // Only a regular file states a usable size. A pipe gets past this line and is held to the limit
  // while it is read.
  if (S_ISREG(st.st_mode) && size_t(st.st_size) > kMostBytes)
    return *error = path + ": too large to be the results of a run", false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return *error = "cannot read " + path + ": " + std::strerror(errno), false;
  text->clear();
  char buffer[65536];
  // The last read usually comes up short and fails, yet leaves bytes behind. For 70000 bytes the
  // reads give 65536, then 4464 with the stream at its end, then 0, which ends the loop. Without
  // the gcount() test the 4464 would be lost.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text->append(buffer, size_t(in.gcount()));
    if (text->size() > kMostBytes) return *error = path + ": too large to be the results of a run", false;
  }
  // The loop ends the same way at the end of the file and on a read error; bad() tells the two
  // apart.
  if (in.bad()) return *error = "cannot read " + path + ": " + std::strerror(errno), false;
  return true;
}

// Messages of readResultsText already name the path, while those of checkResults do not, so the
// path is put in front of the latter only.
bool readResults(const std::string& path, Baseline* before, std::string* error) {
  std::string text, why;
  if (!readResultsText(path, &text, error)) return false;
  if (!checkResults(text, before, &why)) return *error = path + ": " + why, false;
  return true;
}

}  // namespace bench
