/*
 * Keeps dialogs, strings and icon images in maps keyed by number, filled by the add functions and
 * read by the find functions. LoadIcon builds an icon from its registered images on first request
 * and then serves it from a cache; LoadString copies text out.
 */
#include "user/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "gdi/DeviceContext.h"
#include "winuser.h"

namespace user {

namespace {

// Dialogs and strings are held as bare pointers, so their targets must outlive their use here;
// icon pixels are owned.
struct Store {
  std::map<int, const DialogTemplate*> dialogs;
  std::map<int, const char*> strings;
  std::map<int, std::vector<IconImage>> icons;
  std::map<int, HICON> loaded;
};

// Built on first use, so code that registers resources during static initialization finds it
// ready.
Store& store() {
  static Store s;
  return s;
}

}  // namespace

void addDialog(int id, const DialogTemplate* t) { store().dialogs[id] = t; }
void addString(int id, const char* text) { store().strings[id] = text; }
void addIcon(int id, std::vector<IconImage> images) { store().icons[id] = std::move(images); }

const DialogTemplate* findDialog(int id) {
  auto it = store().dialogs.find(id);
  return it == store().dialogs.end() ? nullptr : it->second;
}

const char* findString(int id) {
  auto it = store().strings.find(id);
  return it == store().strings.end() ? nullptr : it->second;
}

const std::vector<IconImage>* findIcon(int id) {
  auto it = store().icons.find(id);
  return it == store().icons.end() ? nullptr : &it->second;
}

}  // namespace user

HICON LoadIcon(HINSTANCE, LPCSTR name) {
  if (!name || !IS_INTRESOURCE(name)) return nullptr;
  const int id = int(reinterpret_cast<uintptr_t>(name));
  auto& loaded = user::store().loaded;
  if (auto it = loaded.find(id); it != loaded.end()) return it->second;
  const std::vector<user::IconImage>* images = user::findIcon(id);
  if (!images || images->empty()) return nullptr;
  // The standard size first, so that DrawIcon draws it.
  std::vector<const user::IconImage*> order;
  for (auto& i : *images) order.push_back(&i);
  // With widths 16, 32 and 48, 32 comes first; the other two tie at distance 16 and keep their
  // registered order.
  std::stable_sort(order.begin(), order.end(),
                   [](auto* a, auto* b) { return std::abs(a->width - 32) < std::abs(b->width - 32); });
  HICON icon = CreateIconFromPixels(order[0]->width, order[0]->height, order[0]->argb.data());
  for (size_t i = 1; i < order.size(); ++i)
    gdi::addIconImage(icon, order[i]->width, order[i]->height, order[i]->argb.data());
  gdi::markShared(icon);
  loaded[id] = icon;
  return icon;
}

int LoadString(HINSTANCE, UINT id, LPSTR buffer, int size) {
  const char* s = user::findString(int(id));
  if (!s || !buffer || size <= 0) return 0;
  // One byte is kept for the terminator: size 5 and "Cancel" give "Canc" and return 4.
  const int n = std::min<int>(size - 1, int(std::strlen(s)));
  std::memcpy(buffer, s, size_t(n));
  buffer[n] = 0;
  return n;
}
