#pragma once
// The guardian: a small process of its own that holds this program's place in the display's record
// of the desktop's mode, and gives a changed mode back when the program cannot (SIGKILL, the whole
// process group killed, a crash in the middle of a mode change). It lives in a session and process
// group of its own, so that what kills the program's group leaves it standing; it ends as soon as
// the program has ended and the mode is back, and never outlives the program otherwise.

#include "ModeRecord.h"

namespace host {

class Guardian {
 public:
  ~Guardian() { stop(); }
  // Starts the guardian; before SDL, while the program has one thread. False when there is none.
  bool start();
  // The guardian is not needed (not on X): it ends.
  void stop();
  bool running() const { return fd_ >= 0; }

  // Before a mode of `size` is asked for, for the X window that will show it; returns once the
  // guardian holds the record, so that from here on a kill of any kind finds the mode guarded.
  void arm(x11::Size size, unsigned long window);
  // Before the program gives the mode back through SDL: the guardian decides what the screen is to
  // show (the mode to give back, or the user's own if the user changed it meanwhile).
  void letGo();
  // After SDL's restore: the guardian puts the screen as decided (SDL puts back the mode it found at
  // its start, which may be another Vorbel's) and returns when it has.
  void restored();

 private:
  bool ask(char op, x11::Size size = {}, unsigned long window = 0);
  int fd_ = -1;  // the program's end of a socket to the guardian; its closing ends the guardian
};

}  // namespace host
