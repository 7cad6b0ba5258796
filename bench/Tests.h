#pragma once
// The tests vorbel-bench runs, one row each. This table is the only list of them: the command
// line's choices and help, the cases' names, the batches, the bound's model and the man page's
// list are read from it or checked against it.

#include <string>
#include <vector>

class CTestWnd;

namespace bench {

struct Test {
  int number;              // the test window's TESTINFO::nTest: 1 to 4, the order the cases run in
  const char* name;        // on the command line, in the cases' names and the files of their frames
  const char* dialogName;  // its radio button in the program's dialog
  const char* frame;       // what one frame draws
  // How often a frame writes its whole surface: the fill term of the bound (the pixel test fills
  // its frame white, then writes every row again).
  int fills;
  void (CTestWnd::*runBatch)();  // one batch of 100 frames on the test window
};

// Every test, in their numbers' order.
const std::vector<Test>& allTests();
// The test called `name`, or nullptr.
const Test* findTest(const std::string& name);
// The test numbered `number`, or nullptr.
const Test* testNumbered(int number);

// What --test takes: every test's name, then "all".
constexpr const char* kAllTests = "all";
std::vector<std::string> testChoices();

// The words of a list: "a, b, c or d".
std::string listed(const std::vector<std::string>& words, const char* last = "or");

}  // namespace bench
