#pragma once
// The names a run will take, checked before it runs.

#include <string>

#include "Options.h"

namespace bench {

// Why a frame the run may write cannot take its name in the --frames folder (see outputProblem);
// empty when every one can, or without --frames. Where the modes are left to the desktop, every
// name the run might write is checked: those of the dialog's sizes at each depth.
std::string framesProblem(const Options& options);

}  // namespace bench
