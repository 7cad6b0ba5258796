#pragma once
// Window classes: the registry and the platform's own built-in classes.

#include <string>

#include "winuser.h"

namespace user {

struct WindowClass {
  std::string name;
  WNDCLASS wc{};
};

// BUTTON, STATIC, COMBOBOX, the drop-down list, the popup menu and the dialog class.
void registerBuiltinClasses();
bool addClass(const WNDCLASS& wc);  // no refusal: the platform's own classes

}  // namespace user
