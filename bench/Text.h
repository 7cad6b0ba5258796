#pragma once
// Text from outside the run (a file given to --compare, say) as it may be shown on a terminal.

#include <string>

namespace bench {

// `text` with every control character (C0, DEL and C1), every byte that is not part of UTF-8 and
// every backslash written as an escape (\n, \t, \r, \\, \xHH), so that nothing in it can move the
// cursor, retitle or clear a terminal, or begin a line of its own.
std::string printable(const std::string& text);

}  // namespace bench
