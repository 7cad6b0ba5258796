/*
 * Stateless rectangle helpers that share one idea of emptiness, so an inverted rectangle counts as
 * empty too.
 */
#include "Rect.h"

#include <algorithm>

namespace user {

bool rectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT unionRect(const RECT& a, const RECT& b) {
  // An empty operand is skipped, or its corner would stretch the result: {0,0,0,0} with {5,5,9,9}
  // gives {5,5,9,9}.
  if (rectEmpty(a)) return b;
  if (rectEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}
RECT intersectRect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return rectEmpty(r) ? RECT{0, 0, 0, 0} : r;
}
bool inRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace user
