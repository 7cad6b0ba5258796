// A hundred open and close cycles of each test, windowed and full screen, in one process: the same
// totals after one cycle and after a hundred, and resident memory that stays flat. (The sanitizer
// build checks the same run for leaks at exit.)

#include <cstdio>
#include <cstring>

#include "Fixture.h"
#include "TestWindows.h"
#include "3dDirDrw.h"
#include "ddraw/Objects.h"
#include "TestWnd.h"

namespace {

long residentKilobytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
}

class Cycles : public PlatformTest {
 protected:
  void cycle(int test, bool fullScreen) {
    CTestWnd* w = openTestWindow(test, 320, 240, 8, fullScreen);
    ASSERT_NE(w, nullptr);
    HWND h = w->m_hWnd;
    machine.advance(100);
    pump();
    ::DestroyWindow(h);
  }
  struct Totals {
    int ddraw, gdiObjects, dcs, windows;
    size_t allocations;
    bool operator==(const Totals&) const = default;
  };
  static Totals totals() {
    return Totals{ddraw::liveObjects(), gdi::liveObjects(), gdi::liveDCs(), user::liveWindows(),
                  afx::debugAllocationCount()};
  }
};

TEST_F(Cycles, AHundredCyclesLeaveWhatOneLeft) {
  machine.modes = {{320, 240, 8}};
  machine.logCalls = false;
  for (int test = 1; test <= 4; ++test)
    for (bool fullScreen : {false, true}) cycle(test, fullScreen);
  const Totals afterOne = totals();
  const long residentAfterOne = residentKilobytes();
  for (int round = 1; round < 100; ++round)
    for (int test = 1; test <= 4; ++test)
      for (bool fullScreen : {false, true}) cycle(test, fullScreen);
  EXPECT_EQ(totals(), afterOne);
  EXPECT_EQ(afterOne.ddraw, 0);
  EXPECT_EQ(afterOne.windows, 0);
  const long growth = residentKilobytes() - residentAfterOne;
#if !defined(__SANITIZE_ADDRESS__)
  // (AddressSanitizer holds freed memory in quarantine: there its leak check speaks instead.)
  EXPECT_LT(growth, 4096) << "resident memory grew by " << growth << " KiB over 99 more cycles";
#endif
  std::printf("800 windows opened and closed; resident memory grew by %ld KiB after the first 8\n", growth);
  EXPECT_FALSE(machine.modeChanged);
}

}  // namespace
