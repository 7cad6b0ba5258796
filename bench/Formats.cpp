#include "Formats.h"

#include "Json.h"
#include "Report.h"
#include "Results.h"

namespace bench {

namespace {

std::string json(const Run& run, bool /*colour*/) { return toJson(run).dump(2) + "\n"; }

}  // namespace

const std::vector<Format>& allFormats() {
  static const std::vector<Format> formats{
      {"table", ".txt", nullptr, toTable},
      {"json", ".json", "--json", json},
      {"csv", ".csv", "--csv", toCsv},
      {"gbench", ".json", "--gbench", toGbench},
  };
  return formats;
}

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

std::vector<const Format*> fileFormats() {
  std::vector<const Format*> formats;
  for (const Format& f : allFormats())
    if (f.fileOption) formats.push_back(&f);
  return formats;
}

}  // namespace bench
