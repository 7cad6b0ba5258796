// The control dialog and the about box on the memory host, driven as a person would: the mode
// lists, the system menu, the minimised icon; and the driver and mode enumeration beneath them.

#include <functional>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Vorbel.h"
#include "VorbelDlg.h"
#include "3dDirDrw.h"
#include "ddraw/Objects.h"
#include "resource.h"
#include "Window.h"

namespace {

// Drives the program's start-up hook on the scripted machine: run queues a step, enters the modal
// dialog, and the step sends keys and clicks whose results are read back from the controls.
// Injected input is handled later, so a check that depends on it sits inside a nested then, and
// nesting gives the order of events. A second fixture leaves the dialog out and calls theDDEngine
// and CDirectDraw directly, with machine.refuse making chosen platform calls fail. The last test
// walks the runtime class list that static initialisation built before main.
class AppTest : public PlatformTest {
 protected:
  // Runs the program's start-up hook; `during` runs inside the dialog's modal loop, and Escape
  // ends the dialog afterwards.
  void run(const std::function<void(CVorbelDlg&)>& during) {
    // Queued before InitInstance is called, because that call returns only after the dialog has
    // ended; a step queued after it would find no window.
    machine.at(10, [this, during] {
      auto* dlg = static_cast<CVorbelDlg*>(AfxGetMainWnd());
      ASSERT_NE(dlg, nullptr);
      during(*dlg);
      // The 500 keeps Escape behind the steps that `during` queues; the longest chain here, in the
      // about box test, needs 20 + 10.
      key(VK_ESCAPE, 0, 500);
    });
    // FALSE is the normal result for an MFC program whose main window is a modal dialog: the work
    // is over, so no message loop is to follow.
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_EQ(ddraw::liveObjects(), 0) << "every DirectDraw reference given back";
  }
  // Reads the items by index, so the result keeps the list's own order and a comparison checks
  // sorting and duplicates as well as content.
  static std::vector<std::string> entries(CVorbelDlg& dlg) {
    std::vector<std::string> out;
    for (int i = 0; i < dlg.m_cbMode.GetCount(); ++i) {
      CString s;
      dlg.m_cbMode.GetLBText(i, s);
      out.emplace_back(static_cast<const char*>(s));
    }
    return out;
  }
  // Takes the text the combo box shows and not the item at GetCurSel, so it also proves that the
  // visible text followed a rebuild.
  static std::string selected(CVorbelDlg& dlg) {
    CString s;
    dlg.m_cbMode.GetWindowText(s);
    return static_cast<const char*>(s);
  }
  // Runs `step` after the input injected so far has been handled.
  void then(uint32_t delay, std::function<void()> step) { machine.at(delay, std::move(step)); }
};

TEST_F(AppTest, TheWindowedListFollowsTheScreenWidthOnly) {
  // The strings are compared exactly, padding included: the first entry has one space before its
  // depth, the others two.
  const std::vector<std::string> all = {" 320 x  240 x 8", " 640 x  480 x  8", " 800 x  600 x  8", "1024 x 768 x  8"};
  const struct {
    int width;
    // Each threshold is tried from both sides: 639 still gives one entry and 640 gives two. At
    // 1024 the fourth entry appears although the screen is only 600 high.
    size_t count;
  } cases[] = {{639, 1}, {640, 2}, {799, 2}, {800, 3}, {1023, 3}, {1024, 4}, {1600, 4}};
  for (auto c : cases) {
    machine.desktop = machine.mode = host::Mode{c.width, 600, 8};  // never 768 high
    run([&](CVorbelDlg& dlg) {
      // The expected list is a prefix of `all`: a count of 3 takes the entries up to 800 x 600.
      EXPECT_EQ(entries(dlg), std::vector<std::string>(all.begin(), all.begin() + long(c.count))) << c.width;
      EXPECT_EQ(dlg.m_cbMode.GetCurSel(), 0);
      EXPECT_EQ(selected(dlg), " 320 x  240 x 8");
      EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_WINDOW), 1u);
      EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_GDITEXT), 1u);
    });
  }
}

TEST_F(AppTest, FullScreenListsEveryModeSortedAndWindowComesBack) {
  // Given out of order and with 320 x 200 x 8 twice, so that sorting by width, height and then
  // depth shows, and so does a dropped duplicate.
  machine.modes = {{640, 480, 8}, {320, 200, 8}, {640, 480, 16}, {320, 200, 8}};
  run([&](CVorbelDlg& dlg) {
    clickControl(dlg.m_hWnd, IDC_FULLSCREEN);
    then(5, [&] {
      EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_FULLSCREEN), 1u);
      EXPECT_EQ(entries(dlg), (std::vector<std::string>{" 320 x  200 x  8", " 320 x  200 x  8", " 640 x  480 x  8",
                                                        " 640 x  480 x 16"}))
          << "every mode, duplicates too";
      EXPECT_EQ(selected(dlg), " 320 x  200 x  8");
      // Moves the selection away from the first entry; without this, finding index 0 after the
      // second click would not prove that the list was rebuilt.
      dlg.m_cbMode.SetCurSel(3);
      clickControl(dlg.m_hWnd, IDC_FULLSCREEN);  // the button that is already on rebuilds as well
      then(5, [&] {
        EXPECT_EQ(dlg.m_cbMode.GetCurSel(), 0);
        clickControl(dlg.m_hWnd, IDC_WINDOW);
        then(5, [&] {
          EXPECT_EQ(entries(dlg).size(), 4u);
          // The depth in a windowed entry is the desktop's: 8 in the test above, which sets it,
          // and 32 here, where the fixture's default stands.
          EXPECT_EQ(selected(dlg), " 320 x  240 x 32");
        });
      });
    });
  });
}

TEST_F(AppTest, TheSystemMenuOpensTheAboutBoxModally) {
  run([&](CVorbelDlg& dlg) {
    HMENU menu = ::GetSystemMenu(dlg.m_hWnd, FALSE);
    // The four entries are Move, Close, a separator and the about command, so the last one has
    // position 3.
    ASSERT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetMenuItemID(menu, 0), UINT(SC_MOVE));
    EXPECT_EQ(GetMenuItemID(menu, 1), UINT(SC_CLOSE));
    EXPECT_EQ(GetMenuState(menu, 2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    char text[64];
    GetMenuString(menu, IDM_ABOUTBOX, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&About Vorbel...");
    // Alt+Space opens the system menu from the keyboard, so the command travels the same path as a
    // person's choice.
    key(VK_SPACE, host::kAlt);
    key(VK_UP);  // from Move round to the last entry
    key(VK_RETURN);
    then(20, [&] {
      HWND about = GetActiveWindow();
      ASSERT_NE(about, dlg.m_hWnd);
      char title[64];
      GetWindowText(about, title, sizeof title);
      EXPECT_STREQ(title, "About Vorbel");
      EXPECT_EQ(user::find(about)->owner, dlg.m_hWnd);
      EXPECT_FALSE(IsWindowEnabled(dlg.m_hWnd)) << "modal over the dialog";
      // Return presses the about box's default button. Its effect is checked in a further step,
      // since the key is still waiting in the queue here.
      key(VK_RETURN);
      then(10, [&] {
        // Ending a modal box has to enable its owner again and make it active; a dialog left
        // disabled would ignore the Escape that run sends.
        EXPECT_TRUE(IsWindowEnabled(dlg.m_hWnd));
        EXPECT_EQ(GetActiveWindow(), dlg.m_hWnd);
      });
    });
  });
}

TEST_F(AppTest, TheMinimisedDialogDrawsItsIconCentred) {
  run([&](CVorbelDlg& dlg) {
    dlg.ShowWindow(SW_MINIMIZE);
    dlg.UpdateWindow();
    RECT r;
    dlg.GetClientRect(&r);
    // Centres a 32 by 32 icon with integer division: a client width of 36 gives (36 - 32 + 1) / 2
    // = 2. The sample points below are offsets from this corner.
    const int x = (r.right - 32 + 1) / 2, y = (r.bottom - 32 + 1) / 2;
    EXPECT_EQ(pixelAt(dlg.m_hWnd, POINT{x + 16, y + 10}), 0xFF0000u) << "the disc of the icon";
    EXPECT_EQ(pixelAt(dlg.m_hWnd, POINT{x + 1, y + 3}), 0x808080u) << "its frame";
    // The icon's own corner pixel is transparent, so the erased background shows through it.
    EXPECT_EQ(pixelAt(dlg.m_hWnd, POINT{x, y}), 0x008080u) << "the icon background erased";
    EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.m_hIcon);
    dlg.ShowWindow(SW_RESTORE);
  });
}

TEST_F(AppTest, WithoutADirectDrawObjectTheDialogStaysUpAndFullScreenListsNothing) {
  // Armed before run, since the object is made during start-up: the one assert is already recorded
  // when the first step looks.
  machine.refuse("DirectDrawCreate");
  run([&](CVorbelDlg& dlg) {
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0].file, "VorbelDlg.cpp");
    clickControl(dlg.m_hWnd, IDC_FULLSCREEN);
    then(5, [&] {
      EXPECT_EQ(dlg.m_cbMode.GetCount(), 0);
      EXPECT_EQ(selected(dlg), "");
    });
  });
}

TEST_F(AppTest, AModeListThatFailsPartWayIsReportedAndTheDialogStays) {
  machine.modes = {{640, 480, 8}, {800, 600, 8}, {1024, 768, 8}};
  run([&](CVorbelDlg& dlg) {
    // The 3 lets two modes through and fails on the third, so the enumeration breaks off with part
    // of the list already collected.
    machine.refuse("IDirectDraw::EnumDisplayModes.mode", 3, DDERR_GENERIC);
    clickControl(dlg.m_hWnd, IDC_FULLSCREEN);
    then(5, [&] {
      EXPECT_FALSE(asserts.empty());
      EXPECT_EQ(asserts[0].file, "3dDirDrw.cpp");
      EXPECT_TRUE(IsWindow(dlg.m_hWnd));
    });
  });
}

// Needs the host but no dialog; these tests call the engine and the display object directly.
class EngineTest : public PlatformTest {};

TEST_F(EngineTest, DriversAreCountedAndDescribedByIndex) {
  machine.drivers = {{"Primary", "display"}, {"Second", "d2"}, {"Third", "d3"}};
  EXPECT_EQ(theDDEngine.CountDrivers(), 3);
  CString description = "untouched", name = "untouched";
  // Indexes count from zero, so 2 is the third driver.
  EXPECT_TRUE(theDDEngine.GetDriverInfo(2, &description, &name));
  EXPECT_TRUE(description == "Third");
  EXPECT_TRUE(name == "d3");
  // Marks both strings again, so the loop can show that a failed lookup leaves the caller's values
  // alone: 3 is one past the end, 4 lies further out, and -1 is negative.
  description = name = "untouched";
  for (int index : {3, 4, -1}) {
    EXPECT_FALSE(theDDEngine.GetDriverInfo(index, &description, &name)) << index;
    EXPECT_TRUE(description == "untouched" && name == "untouched");
  }
  EXPECT_TRUE(theDDEngine.GetDriverInfo(0, &description, &name));
  EXPECT_TRUE(description == "Primary");
  machine.drivers.clear();
  EXPECT_EQ(theDDEngine.CountDrivers(), 0);
  EXPECT_FALSE(theDDEngine.GetDriverInfo(0, &description, &name));
  // An empty driver list and a refused enumeration both count as 0. The difference is the assert:
  // the single one recorded in this test comes from the refusal.
  machine.refuse("DirectDrawEnumerateA", 1, DDERR_GENERIC);
  EXPECT_EQ(theDDEngine.CountDrivers(), 0);
  EXPECT_EQ(asserts.size(), 1u);
}

TEST_F(EngineTest, TheDisplayObjectCreatesOnceAndListsModesByIndex) {
  machine.modes = {{320, 200, 8}, {640, 480, 16}};
  {
    CDirectDraw dd;
    // Refuses the first call only, so the next Create on the same object can succeed.
    machine.refuse("DirectDrawCreate", 1, DDERR_GENERIC);
    EXPECT_FALSE(dd.Create());
    EXPECT_EQ(dd.GetInterface(), nullptr);
    EXPECT_TRUE(dd.Create()) << "a later Create tries again";
    EXPECT_TRUE(dd.Create());
    // Three calls to Create reach the platform twice: one refused, one successful, and the third
    // returns early with the object it has.
    EXPECT_EQ(machine.countCalls("DirectDrawCreate"), 2) << "the second success reuses the object";
    EXPECT_EQ(dd.CountDisplayModes(), 2);
    DDSURFACEDESC d{};
    EXPECT_TRUE(dd.GetDisplayModeDesc(1, &d));
    EXPECT_EQ(d.dwWidth, 640u);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
    // 0xF800 is the top five bits of a 16-bit pixel, the red field of the 5-6-5 layout.
    EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, 0xF800u);
    DDSURFACEDESC untouched{};
    // A marker value: index 2 is one past the two modes, and neither it nor -1 may write to the
    // caller's structure.
    untouched.dwWidth = 12345;
    EXPECT_FALSE(dd.GetDisplayModeDesc(2, &untouched));
    EXPECT_FALSE(dd.GetDisplayModeDesc(-1, &untouched));
    EXPECT_EQ(untouched.dwWidth, 12345u);
    DDCAPS caps;
    EXPECT_TRUE(dd.GetCaps(&caps, nullptr));
    EXPECT_EQ(caps.dwSize, sizeof(DDCAPS));
    EXPECT_TRUE(caps.dwCaps & DDCAPS_NOHARDWARE) << "honest: no hardware";
    EXPECT_EQ(dd.GetPrimarySurface(), nullptr);
    EXPECT_EQ(dd.GetBackSurface(), nullptr);
    EXPECT_FALSE(dd.IsBackSurfaceInSystemMemory());
    machine.modes.clear();
    EXPECT_EQ(dd.CountDisplayModes(), 0);
    EXPECT_FALSE(dd.GetDisplayModeDesc(0, &untouched));
  }
  // The block above has ended, so dd has been destroyed and its references must be gone.
  EXPECT_EQ(ddraw::liveObjects(), 0);
  EXPECT_TRUE(asserts.empty());
  {
    machine.refuse("DirectDrawCreate", 1, DDERR_GENERIC);
    CDirectDraw failed;
    EXPECT_FALSE(failed.Create());
    // Remembers the length of the call log: counting modes without an object has to assert and
    // return 0 before any platform call is made.
    const size_t calls = machine.calls.size();
    EXPECT_EQ(failed.CountDisplayModes(), 0) << "reported, not called through a null object";
    EXPECT_EQ(asserts.size(), 1u);
    EXPECT_EQ(machine.calls.size(), calls);
  }
}

TEST_F(EngineTest, ExclusiveModeIsForOneObjectAtATime) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "Plain";
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, "Plain", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  {
    CDirectDraw a, b;
    ASSERT_TRUE(a.Create() && b.Create());
    EXPECT_TRUE(a.SetCooperativeLevel(w, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
    EXPECT_FALSE(b.SetCooperativeLevel(w, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
    // m_hrLast keeps the platform's result code behind a plain FALSE, which tells a mode conflict
    // from other failures.
    EXPECT_EQ(b.m_hrLast, DDERR_EXCLUSIVEMODEALREADYSET);
    EXPECT_TRUE(b.SetCooperativeLevel(w, DDSCL_NORMAL));
    EXPECT_FALSE(b.SetCooperativeLevel(w, DDSCL_EXCLUSIVE)) << "exclusive only with full screen";
  }
  {
    // Both a and b went at the end of the block above, so the exclusive level that a held is free
    // for c.
    CDirectDraw c;
    ASSERT_TRUE(c.Create());
    EXPECT_TRUE(c.SetCooperativeLevel(w, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) << "released with its object";
  }
  // The window goes before its class, because Windows does not unregister a class that still has
  // windows.
  DestroyWindow(w);
  UnregisterClass("Plain", nullptr);
}

TEST(StartUp, ClassRecordsAreListedInTheOrderOfStaticInitialisation) {
  std::vector<std::string> names;
  for (CRuntimeClass* c = AfxGetFirstClass(); c; c = c->m_pNextClass) names.push_back(c->m_lpszClassName);
  // An exact comparison, so adding a runtime class or changing the order in which the object files
  // are linked changes this list.
  EXPECT_EQ(names, (std::vector<std::string>{"CDDObject", "CDDEngine", "CDirectDraw", "CDDSurface", "CDDClipper",
                                             "CDDPalette", "CDirect3D", "C3dObject", "C3dEngine", "C3dVisual"}));
  EXPECT_EQ(AfxGetApp(), &theApp);
  // The m_pBaseClass links lead from CDirectDraw through CDDObject to CObject; IsKindOf follows
  // the same chain.
  EXPECT_EQ(RUNTIME_CLASS(CDirectDraw)->m_pBaseClass, RUNTIME_CLASS(CDDObject));
  EXPECT_EQ(RUNTIME_CLASS(CDDObject)->m_pBaseClass, RUNTIME_CLASS(CObject));
  EXPECT_TRUE(theDDEngine.IsKindOf(RUNTIME_CLASS(CDDObject)));
}

}  // namespace
