#include "Runner.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "Png.h"
#include "3dDirDrw.h"
#include "ddraw/Objects.h"
#include "gdi/DeviceContext.h"
#include "TestWnd.h"
#include "user/Platform.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Presents of the batch being measured: when each began and ended.
struct Presents {
  bool recording = false;
  std::vector<Clock::time_point> begins, ends;
} g_presents;

void observe(bool begins) {
  if (!g_presents.recording) return;
  (begins ? g_presents.begins : g_presents.ends).push_back(Clock::now());
}

// What happened to the window while it was measured.
struct Events {
  bool recording = false;
  bool lostFocus = false, exposed = false, moved = false;
} g_events;

void watch(const host::Event& e) {
  if (!g_events.recording) return;
  if (e.kind == host::Event::Kind::FocusLost) g_events.lostFocus = true;
  if (e.kind == host::Event::Kind::Exposed) g_events.exposed = true;
  if (e.kind == host::Event::Kind::Moved) g_events.moved = true;
}

void pumpMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void runBatch(CTestWnd& w, int test) {
  switch (test) {
    case 1: w.RunGDITextTest(); break;
    case 2: w.RunGDIDrawingTest(); break;
    case 3: w.RunSpriteTest(); break;
    default: w.RunPixelAccessTest(); break;
  }
}

// The bytes a frame of the test must write and copy at this size and depth, by the model of what it
// draws: a fill, the test's own pixels, and the copy of the frame into the window's framebuffer.
void bound(Result& r, const Bandwidth& bw) {
  const double pixels = double(r.what.mode.width) * r.what.mode.height;
  const int bytesPerPixel = (r.what.mode.bitsPerPixel + 7) / 8;
  const double bytes = bytesPerPixel;
  double written = pixels * bytes;
  if (r.what.test == 2) written += 100.0 * 100.0 * bytes;
  if (r.what.test == 3) written += 2 * 100.0 * 100.0 * bytes;
  if (r.what.test == 4) written += pixels * bytes;
  const double copied = pixels * 4;  // into the 32-bit framebuffer, reading the frame on the way
  r.bytesPerFrame = written + copied + pixels * bytes;
  const double seconds = written / bw.fillBytesPerSecond + copied / bw.copyBytesPerSecond;
  r.boundFps = seconds > 0 ? 1.0 / seconds : 0;
}

}  // namespace

std::string Case::name() const {
  return std::string(testName(test)) + " " + modeText(mode) + (fullscreen ? " full screen" : " window");
}

Bandwidth probeBandwidth(int width, int height) {
  const size_t size = size_t(width) * size_t(height) * 4;
  std::vector<uint8_t> a(size, 1), b(size, 2);
  Bandwidth bw;
  int rounds = 0;
  auto t = Clock::now();
  while (rounds < 20 || secondsSince(t) < 0.1) {
    std::memset(a.data(), rounds & 0xFF, size);
    ++rounds;
  }
  bw.fillBytesPerSecond = double(size) * rounds / secondsSince(t);
  rounds = 0;
  t = Clock::now();
  while (rounds < 20 || secondsSince(t) < 0.1) {
    std::memcpy(rounds & 1 ? a.data() : b.data(), rounds & 1 ? b.data() : a.data(), size);
    ++rounds;
  }
  bw.copyBytesPerSecond = double(size) * rounds / secondsSince(t);
  return bw;
}

Result runCase(const Case& c, const Options& options, const Bandwidth& bandwidth) {
  Result r;
  r.what = c;
  ddraw::setPresentObserver(observe);
  user::setEventObserver(watch);
  gdi::setTextDrawing(!options.noReadout);

  auto* record = DEBUG_NEW TESTINFO;
  std::memset(record, 0, sizeof(TESTINFO));
  record->bFullScreen = c.fullscreen ? 1 : 0;
  record->nTest = c.test;
  record->nWidth = c.mode.width;
  record->nHeight = c.mode.height;
  record->nBpp = c.mode.bitsPerPixel;
  auto* w = DEBUG_NEW CTestWnd;
  if (!w->Create(record)) {
    delete w;
    r.invalid.push_back("the test window could not be made");
    return r;
  }
  HWND hwnd = w->m_hWnd;
  w->KillTimer(1);  // batches are run here, back to back, instead of on the window's timer
  CDDSurface* back = w->m_pDD->GetBackSurface();
  if (!back || !back->GetInterface() || !w->m_pDD->GetPrimarySurface()) {
    r.invalid.push_back("the display could not be set up");
    ::DestroyWindow(hwnd);
    return r;
  }
  r.width = int(back->GetWidth());
  r.height = int(back->GetHeight());
  r.bitsPerPixel = back->GetColorDepth();
  r.modeChanged = c.fullscreen;
  r.emulated = c.fullscreen && host::current().modeEmulated();
  if (r.width != c.mode.width || r.height != c.mode.height) r.invalid.push_back("the size obtained differs");
  if (r.bitsPerPixel != c.mode.bitsPerPixel) r.invalid.push_back("the depth obtained differs");
  if (r.emulated) {
    const std::string why = host::current().whyEmulated();
    r.invalid.push_back("the mode change was emulated" + (why.empty() ? std::string() : ": " + why));
  }

  for (int i = 0; i < options.warmup; ++i) {
    runBatch(*w, c.test);
    pumpMessages();
  }
  // What showing the window set off (its first exposure, its focus) arrives now, not during the
  // measured batches.
  for (const auto settle = Clock::now(); secondsSince(settle) < 0.1;) {
    pumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  g_events = Events{};
  g_events.recording = true;
  double presentTotal = 0;
  for (int b = 0; b < options.batches && IsWindow(hwnd); ++b) {
    g_presents = Presents{};
    g_presents.begins.reserve(128);
    g_presents.ends.reserve(128);
    g_presents.recording = true;
    const auto start = Clock::now();
    runBatch(*w, c.test);
    const double seconds = secondsSince(start);
    g_presents.recording = false;
    r.batchFps.push_back(seconds > 0 ? 100.0 / seconds : 0);
    Clock::time_point previous = start;
    const size_t n = std::min(g_presents.begins.size(), g_presents.ends.size());
    for (size_t i = 0; i < n; ++i) {
      r.frameMs.push_back(std::chrono::duration<double, std::milli>(g_presents.ends[i] - previous).count());
      presentTotal += std::chrono::duration<double, std::milli>(g_presents.ends[i] - g_presents.begins[i]).count();
      previous = g_presents.ends[i];
    }
    pumpMessages();
  }
  g_events.recording = false;
  if (g_events.lostFocus) r.invalid.push_back("the window lost focus");
  if (g_events.exposed) r.invalid.push_back("the window was occluded");
  if (g_events.moved) r.invalid.push_back("the window was moved");
  if (!r.frameMs.empty()) {
    const double total = std::accumulate(r.frameMs.begin(), r.frameMs.end(), 0.0);
    r.presentMs = presentTotal / double(r.frameMs.size());
    r.drawMs = total / double(r.frameMs.size()) - r.presentMs;
  }
  if (!options.frames.empty() && IsWindow(hwnd)) writeFrame(options.frames + "/" + c.name() + ".png", *back);
  bound(r, bandwidth);
  if (IsWindow(hwnd)) ::DestroyWindow(hwnd);
  ddraw::setPresentObserver(nullptr);
  user::setEventObserver(nullptr);
  gdi::setTextDrawing(true);
  return r;
}

}  // namespace bench
