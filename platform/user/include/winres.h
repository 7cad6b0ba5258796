#pragma once
// The program's resources, as data it links in: dialog templates, strings and icons by id, entered
// during static initialisation.

#include <cstdint>
#include <string>
#include <vector>

#include "wintypes.h"

namespace user {

struct DialogItem {
  int id;
  const char* className;  // "BUTTON", "STATIC", "COMBOBOX"
  DWORD style;
  int x, y, cx, cy;  // dialog units
  const char* text;  // for an icon control: "#<id>" of the icon resource
  DWORD exStyle = 0;
};

struct DialogTemplate {
  DWORD style;
  DWORD exStyle;
  int x, y, cx, cy;  // dialog units
  const char* caption;
  const char* fontName;
  int pointSize;
  std::vector<DialogItem> items;
};

struct IconImage {
  int width, height;
  std::vector<uint32_t> argb;  // 0xAARRGGBB, alpha 0 transparent
};

void addDialog(int id, const DialogTemplate* dialogTemplate);
void addString(int id, const char* text);
void addIcon(int id, std::vector<IconImage> images);

// Registers resources during static initialisation: `static user::ResourceEntry e([] { ... });`.
struct ResourceEntry {
  explicit ResourceEntry(void (*add)()) { add(); }
};

}  // namespace user
