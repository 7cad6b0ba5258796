#pragma once
// The formats a run's results are written in, one row each: --format's choices and help, the
// writers and the man page's list are read from this table or checked against it.

#include <string>
#include <vector>

namespace bench {

struct Run;

struct Format {
  const char* name;       // what --format takes
  const char* extension;  // how the names of its files usually end
  std::string (*write)(const Run& run);
};

// Every format, the default first.
const std::vector<Format>& allFormats();
// The format called `name`, or nullptr.
const Format* findFormat(const std::string& name);
std::vector<std::string> formatNames();

}  // namespace bench
