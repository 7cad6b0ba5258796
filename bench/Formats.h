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
  // The option that writes a file of it beside the table on the terminal ("--json"), or nullptr.
  const char* fileOption;
  // The results in this format; only the table has colours (see toTable).
  std::string (*write)(const Run& run, bool colour);
};

// Every format, the default first.
const std::vector<Format>& allFormats();
// The format called `name`, or nullptr.
const Format* findFormat(const std::string& name);
std::vector<std::string> formatNames();
// The formats with an option of their own, in the table's order.
std::vector<const Format*> fileFormats();

}  // namespace bench
