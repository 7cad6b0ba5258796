/*
 * Holds the table of output formats and looks rows up by exact name, so a new format needs only a
 * new row.
 */
#include "Formats.h"

#include "Json.h"
#include "Report.h"
#include "Results.h"

namespace bench {

namespace {

std::string json(const Run& run) { return toJson(run).dump(2) + "\n"; }

}  // namespace

const std::vector<Format>& allFormats() {
  static const std::vector<Format> formats{
      {"table", ".txt", toTable},
      {"json", ".json", json},
      {"csv", ".csv", toCsv},
      {"gbench", ".json", toGbench},
  };
  return formats;
}

// The pointer leads into the static table, so it stays valid and the caller must not free it.
const Format* findFormat(const std::string& name) {
  for (const Format& f : allFormats())
    if (name == f.name) return &f;
  return nullptr;
}

std::vector<std::string> formatNames() {
  std::vector<std::string> names;
  for (const Format& f : allFormats()) names.emplace_back(f.name);
  return names;
}

}  // namespace bench
