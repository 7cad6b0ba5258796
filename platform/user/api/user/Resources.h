#pragma once
// Finding the program's resources by id.

#include <vector>

#include "winres.h"

namespace user {

const DialogTemplate* findDialog(int id);
const char* findString(int id);
const std::vector<IconImage>* findIcon(int id);

}  // namespace user
