#pragma once
// What runs in the processes that draw: the one that lists the display's modes, and the one that
// runs a repetition and hands its results on to the process that started it.

#include "Options.h"

namespace bench {

// Lists the modes the display offers on standard output; the exit status.
int listModes(const Options& options);
// Runs every case of one repetition, then writes its JSON on standard output; the exit status.
int runRepetition(Options options);

}  // namespace bench
