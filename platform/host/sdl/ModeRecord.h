#pragma once
// The screen's configuration under X (its size and every CRTC), and the one record of the desktop's
// configuration that every Vorbel on a display shares: a root-window property holds the
// configuration of before any of them changed the mode, and another who holds a changed mode now.
// Each holder's program owns a selection of its own while it runs, so a holder that went without a
// word (its connection closed) is seen to be gone.
//
// Any client of the display can write those properties: what is read from them is checked against
// the server before it is used, read in bounded time, and a holder keeps its own copy of what it
// needs to give its mode back (a Hold), so that nothing written meanwhile changes where it goes.

#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace host::x11 {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// What the server has: the ids of its CRTCs and outputs, its modes with their sizes, and the range
// of screen sizes it takes.
struct Resources {
  struct ModeSize {
    unsigned long id;
    Size size;
  };
  std::vector<unsigned long> crtcs, outputs;
  std::vector<ModeSize> modes;
  Size least, most;
};

struct Crtc {
  unsigned long id = 0;
  int x = 0, y = 0;
  unsigned long mode = 0;  // 0: switched off
  Size size;               // the mode's, kept with it so that it is known after the mode is gone
  unsigned rotation = 1;
  std::vector<unsigned long> outputs;
  bool sameAs(const Crtc& o) const {
    return x == o.x && y == o.y && mode == o.mode && rotation == o.rotation && outputs == o.outputs;
  }
};

struct Configuration {
  Size screen;
  int mmWidth = 0, mmHeight = 0;
  std::vector<Crtc> crtcs;
  const Crtc* find(unsigned long id) const;
  bool sameAs(const Configuration& o) const;  // the same screen size and CRTCs
  // Whether the server could show this: every CRTC, output and mode exists, each mode has the size
  // recorded with it, every CRTC that is on has outputs and lies inside a screen of a size the
  // server takes, and no CRTC or output is there twice.
  bool possibleOn(const Resources& r) const;
  void serialise(std::vector<long>* out) const;
  std::vector<long> serialise() const;
  // Reads one configuration from `data` at `*at`, moving `*at` past it; false for anything else.
  static bool parse(const std::vector<long>& data, size_t* at, Configuration* out);
};

// All that giving a holder's mode back needs, fixed before the mode is asked for, whoever gives
// it back (the program, or its guardian once the program has gone).
struct Hold {
  unsigned long holder = 0;  // the window whose selection the holder's program owns
  unsigned long shown = 0;   // the window that shows the mode (SDL's): it goes with SDL's connection
  Size size;                 // the mode asked for
  unsigned long crtc = 0;    // the CRTC the change is made on
  Configuration original;    // the desktop's, of before any Vorbel changed it
  Configuration before;      // the screen as this holder found it
  std::vector<long> serialise() const;
  static bool parse(const std::vector<long>& data, Hold* out);
};

// What a holder's giving its mode back puts on the screen, from the desktop's configuration of
// before any Vorbel changed it (`original`), the one it found when it changed the mode (`before`)
// and the one there is now. Only what a Vorbel changed is put back, and only while the screen shows
// a Vorbel's mode: the last holder puts back the original of each CRTC that shows a size one of
// them asked for (`asked`); one that leaves others holding puts back its `before` where the screen
// still shows its own size (`mine`). The CRTC the change was made on (`changed`) comes back also
// when it is switched off: a change cut short between its steps leaves it so. A CRTC the user (or
// another program) has set to something else meanwhile is left as the user set it, and nothing is
// ever switched off. The screen is at least as large as every CRTC in it needs.
Configuration planRestore(const Configuration& original, const Configuration& before, const Configuration& now,
                          Size mine, bool last, const std::vector<Size>& asked, unsigned long changed);

// The screen as it is now, and what the server has; false without RandR.
bool readConfiguration(Display* d, Configuration* out);
bool readResources(Display* d, Resources* out);
// Puts `target` on the screen, changing only what differs and switching nothing off; what the
// server refuses is left.
void applyConfiguration(Display* d, const Configuration& target);

// The program's sign of life to the other Vorbels: a window of its connection that owns a
// selection of its own for as long as the connection lasts.
class Holder {
 public:
  explicit Holder(Display* d);
  ~Holder();
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  unsigned long window() const { return window_; }

 private:
  Display* d_;
  unsigned long window_ = 0;
};

// Before a mode of `size` is asked for on the CRTC at `x`, `y`: joins the holders as `hold->holder`
// and fills in the rest of `hold`. The desktop's configuration is taken from the record while
// another holder lives and the record is possible on the server; otherwise the screen as it is
// is the desktop, and recorded. With `again` (already holding), only the size changes. Under a
// server grab, so that two instances cannot both take themselves for the first. False without RandR.
bool enterRecord(Display* d, Size size, int x, int y, bool again, Hold* hold);
// Leaves the record and says what the screen should show from now on (see planRestore).
Configuration leaveRecord(Display* d, const Hold& hold);

// Our own connection to the X server, for the size the screen has now: SDL keeps the size it found
// at its start, which another program (another Vorbel's full-screen test, say) may change.
class Screen {
 public:
  static Screen* open();  // null when the display cannot be opened
  ~Screen();
  // The size of the CRTC at `x`, `y` (or the first one on), read again whenever the server says
  // the screen changed; false without RandR.
  bool size(int x, int y, Size* out);
  Display* display() const { return d_; }

 private:
  explicit Screen(Display* d);
  Display* d_;
  Size size_;
};

}  // namespace host::x11
