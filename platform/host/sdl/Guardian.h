#pragma once
// The guardian process, which gives a changed display mode back when the program cannot.

namespace host {

// Starts the guardian, before SDL while the program still has one thread: the pipe to it, or -1
// when there is none.
int startGuardian();
// Tells the guardian that the mode was changed ('C') or given back ('R').
void tellGuardian(int fd, char state);

}  // namespace host
