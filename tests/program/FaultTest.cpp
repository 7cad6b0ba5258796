// Every platform call refused in turn. A scripted session on the memory host (start, list the modes,
// each of the four tests in a window and full screen at 8, 16 and 32 bits per pixel for three
// batches, close, exit) is recorded once; then it is replayed, each time in a process of its own,
// with one call refused: every call at a distinct place of the session (the call and the two before
// it), or with VORBEL_FAULTS=all every single one of the K calls (VORBEL_FAULT=NAME#N: one of them). Each replay must
// not crash, must release every platform object and window, and must leave the desktop's mode.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "afx/afxdiag.h"
#include "Vorbel.h"
#include "VorbelDlg.h"
#include "ddraw/Objects.h"
#include "gdi/DeviceContext.h"
#include "host/MemoryHost.h"
#include "resource.h"
#include "TestWnd.h"
#include "user/Platform.h"
#include "Window.h"

namespace {

void configure(host::MemoryHost& m) {
  m.desktop = m.mode = host::Mode{1024, 768, 32};
  m.modes = {{320, 240, 8}, {320, 240, 16}, {320, 240, 32}};
}

CVorbelDlg* dialog() { return static_cast<CVorbelDlg*>(AfxGetMainWnd()); }

// The session, as a script of steps on the clock; every step copes with what a refusal left.
void script(host::MemoryHost& m) {
  uint32_t t = 10;
  auto click = [&](int id) {
    m.at(t, [&m, id] {
      CVorbelDlg* d = dialog();
      if (d && IsWindow(d->m_hWnd) && GetDlgItem(d->m_hWnd, id)) {
        host::Event e;
        RECT r;
        GetClientRect(GetDlgItem(d->m_hWnd, id), &r);
        for (auto kind : {host::Event::Kind::MouseDown, host::Event::Kind::MouseUp})
          m.inject(user::pointerEvent(GetDlgItem(d->m_hWnd, id), POINT{r.right / 2, r.bottom / 2}, kind));
      }
    });
    t += 5;
  };
  click(IDC_FULLSCREEN);
  click(IDC_WINDOW);
  const int tests[] = {IDC_GDITEXT, IDC_GDIDRAWING, IDC_SPRITE, IDC_PIXELACCESS};
  const char* fullScreen[] = {" 320 x  240 x  8", " 320 x  240 x 16", " 320 x  240 x 32"};
  for (int test : tests)
    for (int run = 0; run < 4; ++run) {
      click(run == 0 ? IDC_WINDOW : IDC_FULLSCREEN);
      click(test);
      m.at(t, [run, fullScreen] {
        CVorbelDlg* d = dialog();
        if (!d || !IsWindow(d->m_hWnd) || !d->m_cbMode.m_hWnd) return;
        for (int i = 0; run > 0 && i < d->m_cbMode.GetCount(); ++i) {
          CString s;
          d->m_cbMode.GetLBText(i, s);
          if (s == fullScreen[run - 1]) d->m_cbMode.SetCurSel(i);
        }
      });
      t += 2;
      click(IDOK);
      t += 330;  // three batches
      m.at(t, [] {
        for (HWND h : user::topLevelHandles())
          if (user::find(h) && user::find(h)->text == "DirectDraw Window") PostMessage(h, WM_CHAR, 'q', 0);
      });
      t += 20;
    }
  m.at(t, [] {
    if (dialog() && IsWindow(dialog()->m_hWnd)) PostMessage(dialog()->m_hWnd, WM_COMMAND, IDCANCEL, 0);
  });
  // Whatever a refusal left open is closed at the end, so that no loop waits for input forever.
  m.at(t + 100, [] {
    for (HWND h : user::topLevelHandles()) PostMessage(h, WM_CLOSE, 0, 0);
    if (dialog() && IsWindow(dialog()->m_hWnd)) PostMessage(dialog()->m_hWnd, WM_COMMAND, IDCANCEL, 0);
  });
}

// Runs the session; false (with the reason on standard error) when something was left behind.
bool session(host::MemoryHost& m) {
  host::install(&m);
  std::string error;
  if (!gdi::startFonts(96, &error)) {
    // Without a font the program says so and ends before its first window: nothing to leave behind.
    host::install(nullptr);
    return user::liveWindows() == 0 && ddraw::liveObjects() == 0;
  }
  std::vector<afx::AssertReport> reports;
  afx::watchAssertions(&reports, true);
  const int objectsBefore = gdi::liveObjects();
  script(m);
  theApp.InitInstance();
  bool ok = true;
  auto check = [&](bool good, const char* what) {
    if (!good) std::fprintf(stderr, "left behind: %s\n", what);
    ok = ok && good;
  };
  check(user::liveWindows() == 0, "windows");
  check(ddraw::liveObjects() == 0, "DirectDraw objects");
  check(gdi::liveDCs() == 0, "device contexts");
  check(gdi::liveObjects() == objectsBefore, "drawing objects");
  check(!m.modeChanged, "a changed display mode");
  afx::watchAssertions(nullptr, false);
  gdi::stopFonts();
  user::resetQueue();
  host::install(nullptr);
  return ok;
}

TEST(Faults, EveryPlatformCallCanBeRefused) {
  host::MemoryHost recording;
  configure(recording);
  ASSERT_TRUE(session(recording)) << "the session without refusals";
  const std::vector<std::string> calls = recording.calls;
  const size_t K = calls.size();
  ASSERT_GT(K, 1000u);

  // The calls to refuse: (name, its occurrence), one per distinct place unless all are asked for.
  const bool all = std::getenv("VORBEL_FAULTS") && std::string(std::getenv("VORBEL_FAULTS")) == "all";
  std::vector<std::pair<std::string, int>> refusals;
  std::map<std::string, int> seen;
  std::set<std::string> places;
  for (size_t k = 0; k < K; ++k) {
    const int nth = ++seen[calls[k]];
    const std::string place = (k >= 2 ? calls[k - 2] : "") + "|" + (k >= 1 ? calls[k - 1] : "") + "|" + calls[k];
    if (all || places.insert(place).second) refusals.emplace_back(calls[k], nth);
  }
  // VORBEL_FAULT=NAME#N replays the one refusal of the N-th call of NAME.
  if (const char* one = std::getenv("VORBEL_FAULT")) {
    const std::string wanted = one;
    const size_t hash = wanted.rfind('#');
    ASSERT_NE(hash, std::string::npos) << "VORBEL_FAULT=NAME#N";
    refusals = {{wanted.substr(0, hash), std::atoi(wanted.c_str() + hash + 1)}};
  }

  // In parallel, each replay in a process of its own, so a crash is counted rather than fatal.
  const long jobs = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
  std::map<pid_t, size_t> running;
  std::vector<size_t> failed;
  size_t next = 0;
  while (next < refusals.size() || !running.empty()) {
    while (next < refusals.size() && long(running.size()) < jobs) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        host::MemoryHost m;
        configure(m);
        m.logCalls = false;
        m.refuse(refusals[next].first, refusals[next].second, -1);
        _exit(session(m) ? 0 : 3);
      }
      running[pid] = next++;
    }
    int status = 0;
    const pid_t done = wait(&status);
    ASSERT_GT(done, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed.push_back(running[done]);
    running.erase(done);
  }
  for (size_t i : failed)
    ADD_FAILURE() << "refusing " << refusals[i].first << " #" << refusals[i].second << " left the program broken";
  std::printf("%zu platform calls reached; %zu replays, each with one call refused; %zu survived\n", K, refusals.size(),
              refusals.size() - failed.size());
}

}  // namespace
