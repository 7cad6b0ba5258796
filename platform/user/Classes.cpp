// The platform's own window classes, registered once before the first window is made.

#include "Classes.h"

#include "Controls.h"
#include "DisplayHooks.h"
#include "Menu.h"

namespace user {

// Installs the display hooks and registers the platform's window classes, tying each class name to
// its window procedure. The static flag makes later calls return at once, so
// CreateDialogIndirectParam can call it for each dialog.
void registerBuiltinClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  installDisplayHooks();
  auto add = [](const char* name, WNDPROC proc, UINT style, HBRUSH brush) {
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = brush;
    wc.lpszClassName = name;
    addClass(wc);
  };
  add("BUTTON", buttonProc, CS_HREDRAW | CS_VREDRAW, nullptr);
  add("STATIC", staticProc, 0, nullptr);
  add("COMBOBOX", comboProc, 0, nullptr);
  add("ComboLBox", comboListProc, 0, nullptr);
  add("#32768", menuProc, 0, nullptr);
  // The brush is given as a system colour index plus one, the Win32 convention for class
  // backgrounds.
  add("#32770", DefDlgProc, 0, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
}

}  // namespace user
