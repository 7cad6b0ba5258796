#pragma once
// The screen's configuration under X (its size and every CRTC), and the one record of the desktop's
// configuration that every Vorbel on a display shares: a root-window property holds the
// configuration of before any of them changed the mode, and another who holds a changed mode now.
// Each holder owns a selection of its own while it does, so a holder that went without a word (its
// connection closed) is seen to be gone.

#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace host::x11 {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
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
  std::vector<long> serialise() const;
  static bool parse(const std::vector<long>& data, Configuration* out);
};

// What a holder's giving its mode back puts on the screen, from the desktop's configuration of
// before any Vorbel changed it (`original`), the one it found when it changed the mode (`before`)
// and the one there is now. Only what a Vorbel changed is put back, and only while the screen shows
// a Vorbel's mode: the last holder puts back the original of each CRTC that shows a size one of
// them asked for (`asked`); one that leaves others holding puts back its `before` where the screen
// still shows its own size (`mine`). A CRTC the user (or another program) has set to something
// else meanwhile is left as the user set it.
Configuration planRestore(const Configuration& original, const Configuration& before, const Configuration& now,
                          Size mine, bool last, const std::vector<Size>& asked);

// The screen as it is now; false without RandR.
bool readConfiguration(Display* d, Configuration* out);
// Puts `target` on the screen, changing only what differs; what the server refuses is left.
void applyConfiguration(Display* d, const Configuration& target);

// One process's hold on the shared record.
class Record {
 public:
  explicit Record(Display* d);
  ~Record();
  // Before a mode of `size` is asked for: records the desktop's configuration if no Vorbel holds a
  // changed mode, and joins the holders. Under a server grab, so that two instances cannot both
  // take themselves for the first.
  void enter(Size size);
  // Lets go of the record and says what the screen should show from now on (see planRestore).
  Configuration leave();
  bool holding() const { return holding_; }

 private:
  Display* d_;
  unsigned long window_ = 0;  // owns this process's selection while it holds a mode
  unsigned long selection_ = 0;
  bool holding_ = false;
  Size size_;
  Configuration before_;
};

// Our own connection to the X server, for the size the screen has now: SDL keeps the size it found
// at its start, which another program (another Vorbel's full-screen test, say) may change.
class Screen {
 public:
  static Screen* open();  // null when the display cannot be opened
  ~Screen();
  // The size of the CRTC at `x`, `y` (or the first one on), read again whenever the server says
  // the screen changed; false without RandR.
  bool size(int x, int y, Size* out);

 private:
  explicit Screen(Display* d);
  Display* d_;
  Size size_;
};

}  // namespace host::x11
