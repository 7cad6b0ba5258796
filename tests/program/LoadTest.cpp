// Sixteen test windows open at once, all running, for a minute of a clock on which every presented
// frame costs a millisecond: each window gets a batch at least every two seconds, the dialog still
// answers, and closing it all leaves nothing behind.

#include <algorithm>
#include <map>

#include "Fixture.h"
#include "Vorbel.h"
#include "VorbelDlg.h"
#include "ddraw/Objects.h"
#include "resource.h"
#include "Window.h"

namespace {

class Load : public PlatformTest {};

TEST_F(Load, SixteenWindowsShareTheClockFairly) {
  machine.logCalls = false;
  machine.msPerPresent = 1;
  std::map<host::WindowId, std::pair<int, uint32_t>> seen;  // presents, and when they last moved on
  uint32_t worstGap = 0;
  int answered = 0, asked = 0;
  CVorbelDlg* dialog = nullptr;
  const uint32_t start = 10, end = start + 60000;
  std::function<void()> watch = [&] {
    for (HWND h : user::topLevelHandles()) {
      user::Window* w = user::find(h);
      if (!w || w->text != "DirectDraw Window") continue;
      auto& [presents, when] = seen[w->hostId];
      const int now = machine.window(w->hostId)->presents;
      if (when == 0) when = machine.clock;
      if (now != presents) {
        worstGap = std::max(worstGap, machine.clock - when);
        presents = now;
        when = machine.clock;
      }
    }
    if (machine.clock < end) machine.at(50, watch);
  };
  std::function<void()> poke = [&] {
    // The dialog answers: a click on Full Screen or Window rebuilds its list.
    const int before = dialog->m_cbMode.GetCount();
    const int button = dialog->IsDlgButtonChecked(IDC_FULLSCREEN) ? IDC_WINDOW : IDC_FULLSCREEN;
    ++asked;
    clickControl(dialog->m_hWnd, button);
    machine.at(1, [&, before] {
      if (dialog->m_cbMode.GetCount() != before) ++answered;
    });
    if (machine.clock + 5000 < end) machine.at(5000, poke);
  };
  machine.modes = {{640, 480, 8}, {640, 480, 16}, {640, 480, 32}};
  machine.at(start, [&] {
    dialog = static_cast<CVorbelDlg*>(AfxGetMainWnd());
    static const int kTests[] = {IDC_GDITEXT, IDC_GDIDRAWING, IDC_SPRITE, IDC_PIXELACCESS};
    for (int i = 0; i < 16; ++i) {
      dialog->CheckRadioButton(IDC_GDITEXT, IDC_PIXELACCESS, kTests[i % 4]);
      dialog->SendMessage(WM_COMMAND, IDOK);
    }
    machine.at(50, watch);
    machine.at(2500, poke);
    machine.at(end - start, [&] { dialog->PostMessage(WM_COMMAND, IDCANCEL); });
  });
  theApp.InitInstance();
  EXPECT_EQ(seen.size(), 16u);
  for (auto& [id, s] : seen) EXPECT_GT(s.first, 100 * 20) << "every window kept drawing";
  EXPECT_LE(worstGap, 2000u) << "the longest wait for a batch";
  EXPECT_GE(asked, 10);
  EXPECT_EQ(answered, asked) << "the dialog answered every click";
  EXPECT_EQ(user::liveWindows(), 0);
  EXPECT_EQ(ddraw::liveObjects(), 0);
  std::printf("16 windows for 60 s: the longest wait for a batch was %u ms; the dialog answered %d of %d clicks\n",
              worstGap, answered, asked);
}

}  // namespace
