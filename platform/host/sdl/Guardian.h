#pragma once
// What keeps a changed display mode safe under X: the program's place in the display's record of
// the desktop's mode (see ModeRecord.h), and the guardian, a small process of its own that gives
// the mode back when the program cannot (SIGKILL, the whole process group killed, a crash in the
// middle of a mode change).
//
// The program decides: it joins the record and makes the plan before the mode is asked for, and
// hands the guardian a copy at each step, so that whatever step a change or its undoing reached,
// the guardian knows what the screen is to show. The guardian is the program's own executable
// started again under a name of its own ("vorbel-guardian", so that a kill by the program's name
// misses it), in a session and process group of its own; it ends as soon as the program has ended
// and the mode is back. A guardian that died is noticed (its end of the socket hangs up): the
// program then gives the mode back itself, and starts a new guardian the next time it arms one.
// Nothing survives a kill of every process of the session at once (its cgroup, say).

#include <memory>

#include "ModeRecord.h"

namespace host {

class Guardian {
 public:
  // `display`: the program's own connection, for the record; null when there is no X server.
  explicit Guardian(Display* display);
  ~Guardian();
  Guardian(const Guardian&) = delete;
  Guardian& operator=(const Guardian&) = delete;

  // Starts the guardian process; false when there is none.
  bool start();
  // The guardian is not needed (not on X): it ends, and no other is started.
  void stop();
  // Whether a guardian process lives. Never blocks, and is safe in a signal handler.
  bool alive() const;

  // Before a mode of `size` is asked for, for the X window `shown` that will show it, on the
  // screen at `x`, `y`: joins the record, makes the plan and returns once the guardian (a new one,
  // if the last one died) holds it, so that from here on a kill of any kind finds the mode guarded.
  void arm(x11::Size size, unsigned long shown, int x, int y);
  // Before the program gives the mode back through SDL: leaves the record and decides what the
  // screen is to show (the mode to give back, or the user's own if the user changed it meanwhile).
  void letGo();
  // After SDL's restore has reached the server: puts the screen as decided (SDL puts back the mode
  // it found at its start, which may be another Vorbel's).
  void restored();

  // In a process started as a guardian: serves the program and ends; otherwise returns at once.
  static void serveIfGuardian(int argc, char** argv);

 private:
  bool tell(char op, const std::vector<long>& data = {});
  Display* d_;
  bool wanted_ = true;  // false once stopped: no guardian is started again
  int fd_ = -1;         // the program's end of a socket to the guardian; its closing ends the guardian
  std::unique_ptr<x11::Holder> holder_;
  x11::Hold hold_;
  bool holding_ = false;
  x11::Configuration decided_;
  bool hasDecided_ = false;
};

// Gives a changed mode back from this process itself when no guardian lives to do it (on a fatal
// signal, at exit, out of memory); while one lives, the end of the process is enough.
void giveModeBack();

}  // namespace host
