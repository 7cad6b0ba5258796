// The program's resources: the about box and the control dialog, the system-menu string, the
// application icon in two sizes, and the version block.

#include "ProjectVersion.h"
#include "Version.h"
#include "resource.h"
#include "winres.h"
#include "winuser.h"

namespace {

// Filled by position: after the style come an extended style of 0 and the position 0, 0, which
// makes the box 217 by 55 dialog units. The version line joins adjacent literals, so
// VORBEL_VERSION must expand to a string literal. "#128" repeats IDR_MAINFRAME as text and has to
// change with it.
const user::DialogTemplate kAboutBox = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    217,
    55,
    "About Vorbel",
    "MS Sans Serif",
    8,
    {
        {-1, "STATIC", SS_ICON, 11, 17, 18, 20, "#128"},
        {-1, "STATIC", SS_LEFT | SS_NOPREFIX | WS_GROUP, 40, 10, 119, 8, "Vorbel Version " VORBEL_VERSION},
        {IDOK, "BUTTON", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 178, 7, 32, 14, "OK"},
    }};

// The order of the items matters. WS_GROUP on "Window" and on "GDI Text" starts a new radio group,
// without which choosing a test would clear the mode. The buttons after the "Test" box are
// numbered by position, so "DirectDraw Sprite" is test 3.
const user::DialogTemplate kControlDialog = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    WS_EX_APPWINDOW,
    0,
    0,
    180,
    130,
    "Vorbel",
    "MS Sans Serif",
    8,
    {
        {IDOK, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 124, 56, 50, 14, "Start"},
        {IDCANCEL, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 124, 76, 50, 14, "Close"},
        {-1, "BUTTON", BS_GROUPBOX, 8, 8, 164, 40, "Mode"},
        {IDC_WINDOW, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 16, 20, 42, 10, "Window"},
        {IDC_FULLSCREEN, "BUTTON", BS_AUTORADIOBUTTON, 16, 32, 51, 10, "Full Screen"},
        {IDC_MODE, "COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 80, 20, 84, 96, nullptr},
        {-1, "BUTTON", BS_GROUPBOX, 8, 52, 96, 68, "Test"},
        {IDC_GDITEXT, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 16, 64, 45, 10, "GDI Text"},
        {IDC_GDIDRAWING, "BUTTON", BS_AUTORADIOBUTTON, 16, 76, 57, 10, "GDI Drawing"},
        {IDC_SPRITE, "BUTTON", BS_AUTORADIOBUTTON, 16, 88, 71, 10, "DirectDraw Sprite"},
        {IDC_PIXELACCESS, "BUTTON", BS_AUTORADIOBUTTON, 16, 100, 77, 10, "Direct Pixel Access"},
    }};

// Icon 128: a screen showing the red disc of the sprite test over the colour rows of the pixel
// test. One character a pixel: '.' transparent, 0 to F the sixteen standard colours.
// The icons as pictures, a row a line.
// clang-format off
const char* const kIcon32[32] = {
    "................................",
    "................................",
    ".888888888888888888888888888888.",
    ".888888888888888888888888888888.",
    ".88FFFFFFFFFFFFFFFFFFFFFFFFFF88.",
    ".88FFFFFFFFFF000000FFFFFFFFFF88.",
    ".88FFFFFFFF000CCCC000FFFFFFFF88.",
    ".88FFFFFFF00CCCCCCCC00FFFFFFF88.",
    ".88FFFFFFF0CCCCCCCCCC0FFFFFFF88.",
    ".88FFFFFF00CCCCCCCCCC00FFFFFF88.",
    ".88FFFFFF0CCCCCCCCCCCC0FFFFFF88.",
    ".88FFFFFF0CCCCCCCCCCCC0FFFFFF88.",
    ".88FFFFFF0CCCCCCCCCCCC0FFFFFF88.",
    ".88FFFFFF0CCCCCCCCCCCC0FFFFFF88.",
    ".88FFFFFF00CCCCCCCCCC00FFFFFF88.",
    ".88FFFFFFF0CCCCCCCCCC0FFFFFFF88.",
    ".88FFFFFFF00CCCCCCCC00FFFFFFF88.",
    ".88FFFFFFFF000CCCC000FFFFFFFF88.",
    ".88FFFFFFFFFF000000FFFFFFFFFF88.",
    ".88FFFFFFFFFFFFFFFFFFFFFFFFFF88.",
    ".88CCCCCCCCCCCCCCCCCCCCCCCCCC88.",
    ".88CCCCCCCCCCCCCCCCCCCCCCCCCC88.",
    ".88AAAAAAAAAAAAAAAAAAAAAAAAAA88.",
    ".88AAAAAAAAAAAAAAAAAAAAAAAAAA88.",
    ".889999999999999999999999999988.",
    ".889999999999999999999999999988.",
    ".88FFFFFFFFFFFFFFFFFFFFFFFFFF88.",
    ".88FFFFFFFFFFFFFFFFFFFFFFFFFF88.",
    ".888888888888888888888888888888.",
    ".888888888888888888888888888888.",
    "................................",
    "................................",
};
// Drawn separately, not scaled down from the larger picture. image() indexes rows and characters
// up to the size it is given, so this needs 16 strings of 16 characters.
const char* const kIcon16[16] = {
    "................",
    ".88888888888888.",
    ".8FFFFFFFFFFFF8.",
    ".8FFFF0000FFFF8.",
    ".8FFF0CCCC0FFF8.",
    ".8FF0CCCCCC0FF8.",
    ".8FF0CCCCCC0FF8.",
    ".8FF0CCCCCC0FF8.",
    ".8FFF0CCCC0FFF8.",
    ".8FFFF0000FFFF8.",
    ".8CCCCCCCCCCCC8.",
    ".8AAAAAAAAAAAA8.",
    ".89999999999998.",
    ".8FFFFFFFFFFFF8.",
    ".88888888888888.",
    "................",
};
// clang-format on

const uint32_t kSixteenColours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                      0x808080, 0x0000FF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Turns a square picture of characters into pixels, row by row from the top, so the pixel at x 3,
// y 2 of a 16-pixel icon lands at index 2 * 16 + 3 = 35.
user::IconImage image(const char* const* rows, int size) {
  // Every pixel starts as 0, whose alpha of 0 means transparent; that is why a '.' can simply be
  // skipped below.
  user::IconImage i{size, size, std::vector<uint32_t>(size_t(size) * size_t(size), 0)};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const char c = rows[y][x];
      if (c == '.') continue;
      // Digits and letters are not adjacent in ASCII, hence two cases: '8' gives 8 and 'C' gives
      // 67 - 65 + 10 = 12. Letters must be capitals, or the index leaves the table.
      const int index = c <= '9' ? c - '0' : c - 'A' + 10;
      // The colour table has no alpha, so full opacity is added here: 'C' becomes 0xFFFF0000, an
      // opaque red.
      i.argb[size_t(y) * size_t(size) + size_t(x)] = 0xFF000000u | kSixteenColours[index];
    }
  return i;
}

// The lambda runs while this object is constructed. Objects of one file are initialised in the
// order they are defined, so this one has to stay below the templates, whose item vectors are
// built at start-up too.
const user::ResourceEntry kResources([] {
  user::addDialog(IDD_ABOUTBOX, &kAboutBox);
  user::addDialog(IDD_VORBEL_DIALOG, &kControlDialog);
  user::addString(IDS_ABOUTBOX, "&About Vorbel...");
  user::addIcon(IDR_MAINFRAME, {image(kIcon32, 32), image(kIcon16, 16)});
});

}  // namespace

namespace vorbel {

const VersionInfo kVersion = {
    {1, 0, 0, 1},
    {1, 0, 0, 1},
    0x3F,
    0x1,  // debug
    0x4,  // 32-bit Windows
    0x1,  // application
    "040904B0",
    {{"CompanyName", ""},
     {"FileDescription", "VORBEL MFC Application"},
     {"FileVersion", "1, 0, 0, 1"},
     {"InternalName", "VORBEL"},
     {"LegalTrademarks", ""},
     {"OriginalFilename", "VORBEL.EXE"},
     {"ProductName", "VORBEL Application"},
     {"ProductVersion", "1, 0, 0, 1"}},
    {0x0409, 0x04B0},
};

}  // namespace vorbel
