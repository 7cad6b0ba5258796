#pragma once
// The commands that read and change the store instead of running a benchmark:
//   vorbel-bench results list | show ID | compare ID ID... | history | import FILE... | export ID | rm ID
//   vorbel-bench report [ID...] -o FILE

namespace bench {

// Whether the command line names one of these commands (its first word).
bool isCommand(int argc, char** argv);
// Runs it; the exit status: 0, 1 when the store failed, 2 for bad input (a run that is not there,
// a file that is not a run), after one line on standard error.
int runCommand(int argc, char** argv);

}  // namespace bench
