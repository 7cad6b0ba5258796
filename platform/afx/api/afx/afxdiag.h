#pragma once
// What tests and tools can watch of the class library's diagnostics.

#include <string>
#include <vector>

namespace afx {

struct AssertReport {
  std::string file;  // base name of the source file
  int line;
};

// Every assertion report from now on is also appended to `reports` (null: stop); `quiet` keeps
// them off standard error.
void watchAssertions(std::vector<AssertReport>* reports, bool quiet);
// The watch in place now (null when none), and in `quiet` whether it keeps reports off standard
// error: what a watch set for a while puts back when it ends.
std::vector<AssertReport>* watchedAssertions(bool* quiet);

}  // namespace afx
