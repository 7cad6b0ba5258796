#pragma once
#include <string>

namespace host {
// The file fontconfig matches for a family name, or empty when it has none.
std::string findFontFile(const std::string& family);
}  // namespace host
