/*
 * Holds the fixed table of tests and looks rows up by name or number; the list of choices is built
 * from the same table.
 */
#include "Tests.h"

#include "TestWnd.h"

namespace bench {

const std::vector<Test>& allTests() {
  // Built on the first call and kept until the program ends, so pointers from the lookups stay
  // valid.
  static const std::vector<Test> tests{
      {1, "text", "GDI Text", "a white fill and one line of text", 1, &CTestWnd::RunGDITextTest},
      {2, "drawing", "GDI Drawing", "a white fill, a bouncing 100 x 100 square and the line of text", 1,
       &CTestWnd::RunGDIDrawingTest},
      {3, "sprite", "DirectDraw Sprite", "a white fill, the text, and a red disc blitted with a colour key", 1,
       &CTestWnd::RunSpriteTest},
      {4, "pixels", "Direct Pixel Access", "every row written by the program into the locked surface, and the text", 2,
       &CTestWnd::RunPixelAccessTest},
  };
  return tests;
}

// The match is exact, and "all" gives nullptr because it is a choice, not a row.
const Test* findTest(const std::string& name) {
  for (const Test& t : allTests())
    if (name == t.name) return &t;
  return nullptr;
}

const Test* testNumbered(int number) {
  for (const Test& t : allTests())
    if (t.number == number) return &t;
  return nullptr;
}

std::vector<std::string> testChoices() {
  std::vector<std::string> names;
  for (const Test& t : allTests()) names.emplace_back(t.name);
  names.emplace_back(kAllTests);
  return names;
}

std::string listed(const std::vector<std::string>& words, const char* last) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // `last` goes before the final word only: three words give "a, b or c", two "a or b", one just
    // "a", none an empty text.
    if (i > 0) text += i + 1 == words.size() ? std::string(" ") + last + " " : std::string(", ");
    text += words[i];
  }
  return text;
}

}  // namespace bench
