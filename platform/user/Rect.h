#pragma once
// Rectangle arithmetic of the windowing layer: half-open rectangles, empty when either side is.

#include "winuser.h"

namespace user {

bool rectEmpty(const RECT& r);
RECT unionRect(const RECT& a, const RECT& b);
RECT intersectRect(const RECT& a, const RECT& b);
bool inRect(const RECT& r, POINT p);

}  // namespace user
